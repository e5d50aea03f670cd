#include "FormMgr.h"

#include "BlackScreenForm.h"
#include "ConfirmPasswordForm.h"
#include "EmerContactListForm.h"
#include "GuardStartForm.h"
#include "InfoForm.h"
#include "MainForm.h"
#include "MyInfoForm.h"
#include "PasswordForm.h"
#include "RequestCodes.h"
#include "SettingsStore.h"

#include <osp/app.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

// The screens the root form can show: request code and control name.
struct ScreenRow {
    long requestId;
    const wchar_t* controlName;
};

const ScreenRow SCREENS[] = {
    {REQUEST_MAIN_FORM, L"MainForm"},
    {REQUEST_MY_INFO_FORM, L"MyInfoForm"},
    {REQUEST_PASSWORD_FORM, L"PasswordForm"},
    {REQUEST_EMER_CONTACT_LIST_FORM, L"EmerContactListForm"},
    {REQUEST_GUARD_START_FORM, L"GuardStartForm"},
    {REQUEST_CONFIRM_PASSWORD_FORM, L"ConfirmPasswordForm"},
    {REQUEST_INFO_FORM, L"InfoForm"},
    {REQUEST_BLACK_SCREEN_FORM, L"BlackScreenForm"},
};

const ScreenRow* FindScreen(long requestId) {
    for (const ScreenRow& row : SCREENS)
        if (row.requestId == requestId) return &row;
    return nullptr;
}

struct ArgsDeleter {
    void operator()(IList* args) const {
        args->RemoveAll(true);
        delete args;
    }
};

}  // namespace

FormMgr::FormMgr() = default;

FormMgr::~FormMgr() = default;

bool FormMgr::Initialize() {
    if (Construct(FORM_STYLE_NORMAL) != E_SUCCESS) return false;
    SetName(L"FormMgr");

    // A store damaged beyond reading would refuse every read and write for
    // good; it is kept aside for the user and a fresh one made in its place.
    dbMovedAside = MoveDamagedDb(SettingsStore::DEFAULT_PATH);

    // Failures here do not stop start-up: screens that cannot read the store
    // keep their defaults.
    CreateDbTable(SettingsStore::DEFAULT_PATH);
    if (!IsExistData(SettingsStore::DEFAULT_PATH)) InsertInitData(SettingsStore::DEFAULT_PATH);
    return true;
}

void FormMgr::OnUserEventReceivedN(RequestId requestId, IList* args) {
    // The request's argument list is ours whatever happens to the request.
    std::unique_ptr<IList, ArgsDeleter> ownedArgs(args);

    Frame* frame = Osp::App::Application::GetInstance()->GetAppFrame()->GetFrame();
    const ScreenRow* row = FindScreen(requestId);
    if (row == nullptr) return;

    Control* existing = frame->GetControl(row->controlName, false);
    if (existing != nullptr) {
        Form* form = dynamic_cast<Form*>(existing);
        if (form == nullptr) return;
        // A waiting guard screen starts over: alarm and recording stop and
        // guard mode is off again.
        if (requestId == REQUEST_GUARD_START_FORM) {
            GuardStartForm* guard = dynamic_cast<GuardStartForm*>(form);
            if (guard != nullptr) guard->InitValue();
        }
        frame->SetCurrentForm(*form);
        frame->RequestRedraw(true);
        return;
    }

    Form* screen = CreateScreen(requestId, args);
    if (screen == nullptr) return;
    frame->AddControl(*screen);
    frame->SetCurrentForm(*screen);
    frame->RequestRedraw(true);
}

Form* FormMgr::CreateScreen(long requestId, IList* args) {
    switch (requestId) {
        case REQUEST_MAIN_FORM: {
            MainForm* form = new MainForm();
            // The first home screen tells of a store set aside, once.
            form->storeResetNotice = dbMovedAside;
            dbMovedAside = false;
            form->Initialize();
            return form;
        }
        case REQUEST_MY_INFO_FORM: {
            MyInfoForm* form = new MyInfoForm();
            form->Initialize();
            return form;
        }
        case REQUEST_PASSWORD_FORM: {
            PasswordForm* form = new PasswordForm();
            form->Initialize();
            return form;
        }
        case REQUEST_EMER_CONTACT_LIST_FORM: {
            EmerContactListForm* form = new EmerContactListForm();
            form->Initialize();
            return form;
        }
        case REQUEST_GUARD_START_FORM: {
            GuardStartForm* form = new GuardStartForm();
            form->Initialize();
            return form;
        }
        case REQUEST_CONFIRM_PASSWORD_FORM: {
            ConfirmPasswordForm* form = new ConfirmPasswordForm();
            // Set before Initialize: the screen builds itself for this mode.
            if (args != nullptr && args->GetCount() > 0) {
                const Integer* mode = dynamic_cast<const Integer*>(args->GetAt(0));
                if (mode != nullptr) form->displayMode = mode->ToInt();
            }
            form->Initialize();
            return form;
        }
        case REQUEST_INFO_FORM: {
            InfoForm* form = new InfoForm();
            form->Initialize();
            return form;
        }
        case REQUEST_BLACK_SCREEN_FORM: {
            BlackScreenForm* form = new BlackScreenForm();
            form->Initialize();
            return form;
        }
        default:
            return nullptr;
    }
}

bool FormMgr::MoveDamagedDb(String path) { return SettingsStore(path).MoveAsideIfDamaged(); }

bool FormMgr::CreateDbTable(String path) { return SettingsStore(path).CreateTables(); }

bool FormMgr::IsExistData(String path) { return SettingsStore(path).HasSettingsRow(); }

bool FormMgr::InsertInitData(String path) { return SettingsStore(path).InsertFirstRow(); }
