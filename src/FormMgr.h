// The invisible root form: prepares the settings store at start-up and is the
// one place where screens are created, switched on request codes.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>

class FormMgr : public Osp::Ui::Controls::Form {
public:
    FormMgr();
    ~FormMgr() override;

    bool Initialize();

    void OnUserEventReceivedN(Osp::Ui::RequestId requestId, Osp::Base::Collection::IList* args) override;

    // The settings store, prepared once at start-up. A store damaged beyond
    // reading is first renamed "<path>.damaged-YYYYMMDD-hhmmss" (true then).
    bool MoveDamagedDb(Osp::Base::String path);
    bool CreateDbTable(Osp::Base::String path);
    bool IsExistData(Osp::Base::String path);
    bool InsertInitData(Osp::Base::String path);

private:
    // A new, initialised screen for a request, or null for a code without one.
    Osp::Ui::Controls::Form* CreateScreen(long requestId, Osp::Base::Collection::IList* args);

    // Set at start-up when the store was set aside, until a home screen has said so.
    bool dbMovedAside = false;
};
