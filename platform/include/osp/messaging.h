// SMS.
#pragma once

#include <osp/base.h>

#include <memory>
#include <vector>

namespace Osp::Messaging {

using Osp::Base::result;
using Osp::Base::String;

enum RecipientType { RECIPIENT_TYPE_TO = 0, RECIPIENT_TYPE_CC, RECIPIENT_TYPE_BCC };

class RecipientList : public Osp::Base::Object {
public:
    result Add(RecipientType type, const String& recipient);
    int GetCount(RecipientType type) const;
    std::vector<String> Get(RecipientType type) const;

private:
    std::vector<std::pair<RecipientType, String>> items_;
};

class SmsMessage : public Osp::Base::Object {
public:
    result SetText(const String& text);
    String GetText() const { return text_; }

private:
    String text_;
};

class ISmsListener {
public:
    virtual ~ISmsListener();
    virtual void OnSmsMessageSent(result r) = 0;
    // How many of a send's recipients were sent the text, of how many: told
    // once per send, when the first outcome of the last recipient is in or
    // when the manager's count wait (SmsManager::SetCountWait) runs out,
    // whichever comes first; a recipient still waiting then is not counted
    // as sent. A listener that needs no count ignores it.
    virtual void OnSmsRecipientsCounted(int sent, int total);
};

// Sends SMS. A send completes on the event loop after Send returns; it
// completes even if the manager is deleted first, but then no one is told.
// What a send still has to come (a text sent again for want of a network, a
// delivery report) lives only as long as its manager.
class SmsManager : public Osp::Base::Object {
public:
    SmsManager();
    ~SmsManager() override;
    SmsManager(const SmsManager&) = delete;
    SmsManager& operator=(const SmsManager&) = delete;
    result Construct(const ISmsListener& listener);
    result Send(const SmsMessage& message, const RecipientList& recipients, bool saveToSentbox);
    // At most this many milliseconds after each later Send the listener hears
    // the count (OnSmsRecipientsCounted); 0, the default, waits for every
    // recipient's first outcome.
    result SetCountWait(int ms);

private:
    struct Job;
    ISmsListener* listener_ = nullptr;
    int countWaitMs_ = 0;
    std::shared_ptr<SmsManager*> alive_;
};

}  // namespace Osp::Messaging
