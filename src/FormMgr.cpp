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

#include <osp/app.h>
#include <osp/io.h>
#include <osp/system.h>

#include <memory>

using namespace Osp::Base;
using namespace Osp::Base::Collection;
using namespace Osp::Io;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {

const wchar_t* const DB_PATH = L"/Home/kelvora.db";

const wchar_t* const SQL_CREATE_PRIVATE_INFO =
    L"CREATE TABLE IF NOT EXISTS PrivateInfo ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, PASSWORD VARCHAR(4), "
    L"EMER_SOUND_IDX VARCHAR(1), EMER_MSG VARCHAR(100), SENSOR_ADJUST VARCHAR(1), MSG_POPUP VARCHAR(1) )";
const wchar_t* const SQL_CREATE_EMERGENCY_CONTACT =
    L"CREATE TABLE IF NOT EXISTS EMERGENCY_CONTACT ( _ID INTEGER PRIMARY KEY AUTOINCREMENT, NAME VARCHAR(20), "
    L"PHONE VARCHAR(20) )";
const wchar_t* const SQL_SELECT_PRIVATE_INFO = L"select * from PrivateInfo";
const wchar_t* const SQL_INSERT_INIT_DATA =
    L"INSERT INTO PrivateInfo ( _ID, PASSWORD, EMER_SOUND_IDX, EMER_MSG, SENSOR_ADJUST, MSG_POPUP ) "
    L"VALUES ( '1', '0', '0', '0', '0', '1' )";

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

// Where a store that can no longer be read is kept: beside it, named after
// the moment it was found, e.g. "/Home/kelvora.db.damaged-20110305-090700".
String DamagedDbPath(const String& path, const DateTime& when) {
    String stamp;
    stamp.Format(32, L".damaged-%04d%02d%02d-%02d%02d%02d", when.GetYear(), when.GetMonth(), when.GetDay(),
                 when.GetHour(), when.GetMinute(), when.GetSecond());
    String aside = path;
    aside.Append(stamp);
    return aside;
}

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
    dbMovedAside_ = MoveDamagedDb(DB_PATH);

    // Failures here do not stop start-up: screens that cannot read the store
    // keep their defaults.
    CreateDbTable(DB_PATH);
    if (!IsExistData(DB_PATH)) InsertInitData(DB_PATH);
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
            form->storeResetNotice = dbMovedAside_;
            dbMovedAside_ = false;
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

bool FormMgr::MoveDamagedDb(String path) {
    if (!Database::Exists(path)) return false;
    {
        Database db;
        // Only a file that is not a database, or a damaged one: a store that
        // is busy or unreadable for now stays where it is.
        if (db.Construct(path, false) != E_DATABASE) return false;
    }
    DateTime now;
    if (Osp::System::SystemTime::GetCurrentTime(now) != E_SUCCESS) return false;
    return Database::Move(path, DamagedDbPath(path, now)) == E_SUCCESS;
}

bool FormMgr::CreateDbTable(String path) {
    bool existed = Database::Exists(path);
    bool made = false;
    {
        Database db;
        // A new store gets its first row in the same transaction: one write
        // to the disk at first start, and never tables without the row.
        if (db.Construct(path, true) == E_SUCCESS && db.BeginTransaction() == E_SUCCESS &&
            db.ExecuteSql(SQL_CREATE_PRIVATE_INFO, true) == E_SUCCESS &&
            db.ExecuteSql(SQL_CREATE_EMERGENCY_CONTACT, true) == E_SUCCESS &&
            (existed || db.ExecuteSql(SQL_INSERT_INIT_DATA, true) == E_SUCCESS) &&
            db.CommitTransaction() == E_SUCCESS)
            made = true;
    }  // closed here, so a half-made file can be deleted below
    if (made) return true;
    // Only a file this call created is removed; an existing one holds the
    // user's settings even if it cannot be read now.
    if (!existed) Database::Delete(path);
    return false;
}

bool FormMgr::IsExistData(String path) {
    Database db;
    if (db.Construct(path, true) != E_SUCCESS) return false;
    std::unique_ptr<DbEnumerator> rows(db.QueryN(SQL_SELECT_PRIVATE_INFO));
    return rows != nullptr;
}

bool FormMgr::InsertInitData(String path) {
    if (!Database::Exists(path) && !CreateDbTable(path)) return false;
    Database db;
    if (db.Construct(path, true) != E_SUCCESS) return false;
    if (db.BeginTransaction() != E_SUCCESS) return false;
    if (db.ExecuteSql(SQL_INSERT_INIT_DATA, true) != E_SUCCESS) return false;
    return db.CommitTransaction() == E_SUCCESS;
}
