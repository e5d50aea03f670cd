// The recordings list over the guard screen: the recordings in the folder,
// played, deleted, and the volume keys acting on the playback.
#pragma once

#include <osp/base.h>
#include <osp/controls.h>
#include <osp/media.h>
#include <osp/ui.h>

#include "ListenerAdaptors.h"

class RecordListPopup : public Osp::Ui::IActionEventListener,
                        public Osp::Ui::IItemEventListener,
                        public Osp::Ui::IKeyEventListener {
public:
    // A recording's file name, kept in the record item list. It is the whole
    // name, also when the list shows it shortened.
    class RecordFileItem : public Osp::Base::Object {
    public:
        RecordFileItem();
        ~RecordFileItem() override;
        Osp::Base::String name;
    };

    // screen: redrawn when the popup goes.
    explicit RecordListPopup(Osp::Ui::Control& screen);
    ~RecordListPopup() override;
    RecordListPopup(const RecordListPopup&) = delete;
    RecordListPopup& operator=(const RecordListPopup&) = delete;

    // Makes the playback player; End releases the player, the list and the popup.
    void Begin();
    void End();

    void ShowRecordListPopup();
    void HideRecordListPopup();
    void StopRecordFile();

    void OnActionPerformed(const Osp::Ui::Control& source, int actionId) override;
    void OnItemStateChanged(const Osp::Ui::Control& source, int index, int itemId,
                            Osp::Ui::ItemStatus status) override;
    void OnKeyPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyReleased(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;
    void OnKeyLongPressed(const Osp::Ui::Control& source, Osp::Ui::KeyCode keyCode) override;

private:
    void PlayRecordFile(const Osp::Base::String& name);
    void DeleteRecordFile();
    // The index of the list item that carries the mark, or -1.
    int GetMarkedRecordIndex() const;
    const Osp::Base::String& GetRecordName(int index) const;
    void ReleaseItems();

    Osp::Ui::Control& screen;
    Osp::Ui::Controls::Popup* pPopup = nullptr;
    Osp::Ui::Controls::List* pList = nullptr;  // owned by the popup
    Osp::Base::Collection::ArrayList* pItems = nullptr;
    int itemCount = 0;

    Osp::Media::Player* pPlaybackPlayer = nullptr;
    AudioListenerAdaptor audioListener;
    int playbackVolume;
};
