// Opening the contact picker: the stored contacts read, the whole address
// book read in one page, the stored ones matched and the check list given its
// rows, and the first frame drawn (bench/million-contacts.sh measures a
// million in a process of their own, with its peak resident size). Sized by the number of contacts in the book.
#include "EmerContactListForm.h"

#include "ui/Input.h"
#include "support/StoreFixture.h"
#include "support/TestDevice.h"

#include <osp/controls.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kStoredContacts = 5;

void WriteBook(const std::filesystem::path& path, int contacts) {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < contacts; ++i)
        out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " << i << "\r\nTEL;TYPE=CELL:+1555" << (1000000 + i)
            << "\r\nEND:VCARD\r\n";
}

void WriteStoredContacts(const std::filesystem::path& db) {
    std::vector<kvtest::ContactRow> contacts;
    // Contacts of the book, name and number: each ticks its row.
    for (int i = 0; i < kStoredContacts; ++i)
        contacts.push_back({"Contact " + std::to_string(i * 7), "+1555" + std::to_string(1000000 + i * 7)});
    kvtest::WriteStore(db, kvtest::StoreSql(kvtest::SettingsRow{}, contacts));
}

void BM_ContactPickerOpen(benchmark::State& state) {
    kvtest::TestDevice dev;
    kv::Runtime::Get().paths.resourceDir = KV_SOURCE_DIR;
    WriteBook(dev.DataDir() / "contacts.vcf", static_cast<int>(state.range(0)));
    WriteStoredContacts(dev.HomeDir() / "kelvora.db");
    Osp::Ui::Controls::Frame* frame = &dev.UseFrame();
    for (auto _ : state) {
        auto* picker = new EmerContactListForm();
        picker->Initialize();
        frame->AddControl(*picker);
        frame->SetCurrentForm(*picker);
        // The load timer fires 10 ms after the screen is up.
        dev.Advance(10);
        kv::input::RenderNow();
        state.PauseTiming();
        auto* list = dynamic_cast<Osp::Ui::Controls::CustomList*>(picker->GetControl(0));
        if (list == nullptr || list->GetItemCount() != state.range(0)) {
            state.ResumeTiming();
            state.SkipWithError("the list was not filled");
            break;
        }
        frame->RemoveControl(*picker);
        dev.Drain();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ContactPickerOpen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
