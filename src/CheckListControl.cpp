#include "CheckListControl.h"

#include <osp/graphics.h>

using namespace Osp::Base;
using namespace Osp::Graphics;
using namespace Osp::Ui::Controls;

namespace {

constexpr int TEXT_SIZE = 16;
const Color TEXT_COLOR(255, 255, 255, 255);
// The note is smaller and amber: read as a remark on the row, not as a name.
constexpr int NOTE_SIZE = 13;
const Color NOTE_COLOR(255, 196, 96, 255);

const Rectangle CHECK_BOX_RECT(200, 6, 25, 25);

// A check box and the name and number on one line at `textY`.
void BuildFormat(CustomListItemFormat& format, int textY) {
    format.Construct();
    format.AddElement(CheckListControl::ELEMENT_CHECK_BOX, CHECK_BOX_RECT);
    format.AddElement(CheckListControl::ELEMENT_NAME, Rectangle(10, textY, 70, 16), TEXT_SIZE, TEXT_COLOR, TEXT_COLOR);
    format.AddElement(CheckListControl::ELEMENT_PHONE, Rectangle(90, textY, 90, 16), TEXT_SIZE, TEXT_COLOR, TEXT_COLOR);
    // Only the check box reacts to taps; the texts are for reading.
    format.SetElementEventEnabled(CheckListControl::ELEMENT_CHECK_BOX, true);
}

}  // namespace

CheckListControl::CheckListControl()
    : pItemFormat(new CustomListItemFormat()), pNotedItemFormat(new CustomListItemFormat()) {
    BuildFormat(*pItemFormat, 12);
    // Name and number a line higher, the note under them, both clear of the
    // row's edges.
    BuildFormat(*pNotedItemFormat, 4);
    pNotedItemFormat->AddElement(ELEMENT_NOTE, Rectangle(10, 22, 180, 14), NOTE_SIZE, NOTE_COLOR, NOTE_COLOR);
}

CheckListControl::~CheckListControl() {
    delete pItemFormat;
    delete pNotedItemFormat;
}

result CheckListControl::AddCheckListItem(String name, String phone) {
    return AddItemOf(*pItemFormat, name, phone, nullptr);
}

result CheckListControl::AddNotedCheckListItem(String name, String phone, String note) {
    return AddItemOf(*pNotedItemFormat, name, phone, &note);
}

result CheckListControl::AddItemOf(const CustomListItemFormat& format, const String& name, const String& phone,
                                   const String* note) {
    CustomListItem* pItem = new CustomListItem();
    result r = pItem->Construct(ITEM_HEIGHT);
    if (r != E_SUCCESS) {
        delete pItem;
        return r;
    }
    pItem->SetItemFormat(format);
    pItem->SetElement(ELEMENT_NAME, name);
    pItem->SetElement(ELEMENT_PHONE, phone);
    if (note != nullptr) pItem->SetElement(ELEMENT_NOTE, *note);
    pItem->SetCheckBox(ELEMENT_CHECK_BOX);
    // The owner finds a row's contact by this id, the row's position.
    r = AddItem(*pItem, GetItemCount());
    if (r != E_SUCCESS) delete pItem;
    return r;
}
