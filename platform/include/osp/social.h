// The address book: contacts with names and phone numbers.
#pragma once

#include <osp/base.h>

#include <memory>
#include <string>
#include <vector>

namespace Osp::Social {

using Osp::Base::result;
using Osp::Base::String;

typedef long long RecordId;
constexpr RecordId INVALID_RECORD_ID = -1;

enum RecordType { RECORD_TYPE_CONTACT = 0, RECORD_TYPE_CATEGORY = 1 };
enum RecordEventType { RECORD_ADDED = 0, RECORD_DELETED, RECORD_UPDATED };

enum ContactPropertyId {
    CONTACT_PROPERTY_ID_FIRST_NAME = 0,
    CONTACT_PROPERTY_ID_LAST_NAME = 1,
    CONTACT_PROPERTY_ID_NICK_NAME = 2,
    CONTACT_PROPERTY_ID_DISPLAY_NAME = 3,
};

enum ContactMultiPropertyId {
    CONTACT_MPROPERTY_ID_PHONE_NUMBERS = 0,
    CONTACT_MPROPERTY_ID_EMAILS = 1,
};

enum PhoneNumberType { PHONENUMBER_TYPE_HOME = 0, PHONENUMBER_TYPE_WORK, PHONENUMBER_TYPE_MOBILE, PHONENUMBER_TYPE_OTHER };

class Record : public Osp::Base::Object {
public:
    RecordId GetRecordId() const { return id_; }
    RecordType GetRecordType() const { return RECORD_TYPE_CONTACT; }

protected:
    RecordId id_ = INVALID_RECORD_ID;
};

class PhoneNumber : public Osp::Base::Object {
public:
    PhoneNumber() = default;
    PhoneNumber(PhoneNumberType type, const String& number) : type_(type), number_(number) {}
    String GetPhoneNumber() const { return number_; }
    PhoneNumberType GetType() const { return type_; }

private:
    PhoneNumberType type_ = PHONENUMBER_TYPE_MOBILE;
    String number_;
};

class Contact : public Record {
public:
    Contact();
    ~Contact() override;
    result GetValue(ContactPropertyId id, String& value) const;
    // A new list of new objects (PhoneNumber for the phone numbers); the
    // caller deletes the elements and the list.
    Osp::Base::Collection::IList* GetValuesN(ContactMultiPropertyId id) const;

private:
    // Only the address book fills a contact in: with a card of its own,
    // which the contact shares, so that a page of a million contacts holds
    // no copy of their names and outlives the book.
    friend class Addressbook;
    struct Cards;
    void SetFields(RecordId id, std::shared_ptr<const Cards> cards, int card);

    std::shared_ptr<const Cards> cards_;
    int card_ = -1;
};

class IRecordEventListener {
public:
    virtual ~IRecordEventListener();
    virtual void OnRecordChangedN(RecordEventType eventType, RecordType recordType, Record& record,
                                  Osp::Base::Collection::IList* changedProperties) = 0;
};

// The phone's contacts, read from the device's address book (a vCard file).
class Addressbook : public Osp::Base::Object {
public:
    Addressbook();
    ~Addressbook() override;
    Addressbook(const Addressbook&) = delete;
    Addressbook& operator=(const Addressbook&) = delete;
    // Fails when the address book cannot be read.
    result Construct(IRecordEventListener* listener = nullptr);
    int GetContactCount() const;
    // Contacts of page `pageNo` (from 1) of `countPerPage`, as new Contact
    // objects in a new list owned by the caller; null when none.
    Osp::Base::Collection::IList* GetContactsN(int pageNo, int countPerPage) const;
    // Contacts whose display name contains `name` (case-insensitive); null
    // when none.
    Osp::Base::Collection::IList* SearchContactsByNameN(const String& name) const;

private:
    bool constructed_ = false;
    IRecordEventListener* listener_ = nullptr;
    Contact* NewContact(int card) const;
    // Card i has record id i + 1.
    std::shared_ptr<const Contact::Cards> cards_;
};

}  // namespace Osp::Social
