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
    : pItemFormat(new CustomListItemFormat()), pNotedItemFormat(new CustomListItemFormat()), pRows(nullptr), rowsFirstId(0) {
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

result CheckListControl::AddCheckListRows(int count, const ICheckListRows& rows) {
    const int firstId = GetItemCount();
    // The list gives each row its index as its id, as AddItemOf does.
    result r = AddItems(*this, count, ITEM_HEIGHT);
    if (r != E_SUCCESS) return r;
    pRows = &rows;
    rowsFirstId = firstId;
    return E_SUCCESS;
}

CustomListItem* CheckListControl::CreateItemN(int itemId) {
    if (pRows == nullptr || itemId < rowsFirstId) return nullptr;
    String name, phone, note;
    pRows->GetCheckListRow(itemId - rowsFirstId, name, phone, note);
    if (note.IsEmpty()) return NewItemOf(*pItemFormat, name, phone, nullptr);
    return NewItemOf(*pNotedItemFormat, name, phone, &note);
}

CustomListItem* CheckListControl::NewItemOf(const CustomListItemFormat& format, const String& name,
                                            const String& phone, const String* note) const {
    CustomListItem* pItem = new CustomListItem();
    if (pItem->Construct(ITEM_HEIGHT) != E_SUCCESS) {
        delete pItem;
        return nullptr;
    }
    pItem->SetItemFormat(format);
    pItem->SetElement(ELEMENT_NAME, name);
    pItem->SetElement(ELEMENT_PHONE, phone);
    if (note != nullptr) pItem->SetElement(ELEMENT_NOTE, *note);
    pItem->SetCheckBox(ELEMENT_CHECK_BOX);
    return pItem;
}

result CheckListControl::AddItemOf(const CustomListItemFormat& format, const String& name, const String& phone,
                                   const String* note) {
    CustomListItem* pItem = NewItemOf(format, name, phone, note);
    if (pItem == nullptr) return E_INVALID_ARG;
    // The owner finds a row's contact by this id, the row's position.
    result r = AddItem(*pItem, GetItemCount());
    if (r != E_SUCCESS) delete pItem;
    return r;
}
