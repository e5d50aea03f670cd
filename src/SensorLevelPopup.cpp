#include "SensorLevelPopup.h"

#include "ScreenParts.h"
#include "TimedMessage.h"

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui;
using namespace Osp::Ui::Controls;

namespace {
const int ID_SENSOR_OK = 519;
}  // namespace

SensorLevelPopup::SensorLevelPopup(Control& screen, GuardSession& session, SettingsStore& store)
    : screen(screen), session(session), store(store) {}

SensorLevelPopup::~SensorLevelPopup() { End(); }

void SensorLevelPopup::End() { DeleteAndClear(pPopup); }

void SensorLevelPopup::Show() {
    DeleteAndClear(pPopup);
    pPopup = new Popup();
    pPopup->Construct(true, Dimension(140, 220));
    pPopup->SetTitleText(L"Sensor Sensitivity Level");

    struct Choice {
        const wchar_t* text;
        const wchar_t* name;
        int y;
        int checkedId;
    };
    const Choice choices[3] = {
        {L"High", L"Check1", 5, 509},
        {L"Normal", L"Check2", 40, 511},
        {L"Low", L"Check3", 75, 513},
    };
    CheckButton* buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        CheckButton* b = new CheckButton();
        b->Construct(Rectangle(12, choices[i].y, 170, 35), CHECK_BUTTON_STYLE_RADIO, BACKGROUND_STYLE_DEFAULT,
                     false, choices[i].text, GROUP_STYLE_NONE);
        b->SetName(choices[i].name);
        b->SetActionId(choices[i].checkedId, choices[i].checkedId + 1, -1);
        b->SetShowState(true);
        b->AddActionEventListener(*this);
        pPopup->AddControl(*b);
        buttons[i] = b;
    }

    RadioGroup* group = new RadioGroup();
    group->Construct();
    group->SetName(L"RadioGroup");
    for (CheckButton* b : buttons) group->Add(*b);
    const int level = session.SensorLevel();
    if (level >= 1 && level <= 3) group->SetSelectedItem(*buttons[level - 1]);
    pPopup->AddControl(*group);

    Button* ok = new Button();
    ok->Construct(Rectangle(65, 125, 60, 35), L"OK");
    ok->SetActionId(ID_SENSOR_OK);
    ok->AddActionEventListener(*this);
    pPopup->AddControl(*ok);

    pPopup->SetShowState(true);
    pPopup->Show();
}

void SensorLevelPopup::Hide() {
    if (pPopup == nullptr) return;
    pPopup->SetShowState(false);
    screen.RequestRedraw(true);
}

void SensorLevelPopup::OnActionPerformed(const Control& source, int actionId) {
    // 509 to 514, the radio buttons: the choice counts only on OK.
    if (actionId != ID_SENSOR_OK) return;
    int chosen = 0;
    if (pPopup != nullptr) {
        Control* high = pPopup->GetControl(L"Check1", false);
        Control* normal = pPopup->GetControl(L"Check2", false);
        Control* low = pPopup->GetControl(L"Check3", false);
        auto* group = dynamic_cast<RadioGroup*>(pPopup->GetControl(L"RadioGroup", false));
        Control* selected = group != nullptr ? group->GetSelectedItem() : nullptr;
        if (selected != nullptr) {
            if (selected == high) chosen = 1;
            else if (selected == normal) chosen = 2;
            else if (selected == low) chosen = 3;
        }
    }
    bool saved = true;
    if (chosen != 0) {
        session.SetSensorLevel(chosen);
        saved = store.WriteSetting(SettingsStore::SENSOR_ADJUST, Integer::ToString(session.SensorLevel()));
    }
    Hide();
    if (!saved) ShowTimedMessage(L"Sensitivity not saved", 2000);
}
