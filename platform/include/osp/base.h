// Values, collections, time and timers of the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Osp::Base {

// Result codes: 0 is success, everything else a failure.
typedef unsigned long result;
constexpr result E_SUCCESS = 0;
constexpr result E_FAILURE = 1;
constexpr result E_INVALID_ARG = 2;
constexpr result E_INVALID_STATE = 3;
constexpr result E_OUT_OF_RANGE = 4;
constexpr result E_OBJ_NOT_FOUND = 5;
constexpr result E_FILE_NOT_FOUND = 6;
constexpr result E_IO = 7;
constexpr result E_ILLEGAL_ACCESS = 8;
constexpr result E_NUM_FORMAT = 9;
constexpr result E_DATABASE = 10;
constexpr result E_OUT_OF_MEMORY = 11;
constexpr result E_FILE_ALREADY_EXIST = 12;
constexpr result E_DEVICE_UNAVAILABLE = 13;
constexpr result E_UNSUPPORTED_FORMAT = 14;
constexpr result E_STORAGE_FULL = 15;

inline bool IsFailed(result r) { return r != E_SUCCESS; }

// The outcome of the last call that hands back an object or null (QueryN,
// ExecuteStatementN, ...): tells "no rows" (E_SUCCESS) from a failure.
result GetLastResult();
void SetLastResult(result r);

typedef wchar_t mchar;

// Proof that a call comes from the platform itself. The members that take
// one are the platform's own machinery (painting, touch routing, focus,
// lifetime, the cairo surfaces under bitmaps and canvases); only platform
// code can make a key, so the application cannot call them, and a key
// cannot be copied or kept.
class PlatformKey {
public:
    PlatformKey(const PlatformKey&) = delete;
    PlatformKey& operator=(const PlatformKey&) = delete;

private:
    PlatformKey() = default;
    friend struct PlatformKeys;
};

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();
    // Identity unless a value class says otherwise.
    virtual bool Equals(const Object& other) const;
    virtual int GetHashCode() const;
};

// Text in UTF-16. Converts at the edges: UTF-8 (invalid bytes become U+FFFD),
// wide literals (UTF-32 on this system).
class String : public Object {
public:
    String();
    String(const char* utf8);
    String(const wchar_t* text);
    String(const char16_t* text);
    String(wchar_t ch);
    String(const String& other);
    String& operator=(const String& other);
    ~String() override;

    static String FromUtf8(const std::string& utf8);
    static String FromUtf16(const std::u16string& utf16);
    std::string ToUtf8() const;
    const std::u16string& Utf16() const { return units_; }

    result Append(int value);
    result Append(long long value);
    result Append(const String& text);
    result Append(const wchar_t* text);
    result Append(wchar_t ch);
    // printf-style with a wide format: %ls takes a wchar_t*, %d an int, %s a char*.
    // At most `length` UTF-16 units are kept.
    result Format(int length, const wchar_t* format, ...);
    void Clear();
    result Insert(const String& text, int index);
    result Remove(int startIndex, int count);
    result SubString(int startIndex, int length, String& out) const;
    result SubString(int startIndex, String& out) const;
    result IndexOf(const String& text, int startIndex, int& indexOf) const;
    bool StartsWith(const String& text, int startIndex) const;
    bool EndsWith(const String& text) const;
    bool Contains(const String& text) const;
    result GetCharAt(int index, mchar& ch) const;
    String& Trim();

    // Number of UTF-16 units.
    int GetLength() const { return static_cast<int>(units_.size()); }
    bool IsEmpty() const { return units_.empty(); }
    // Ordinal comparison of UTF-16 units: <0, 0, >0.
    int CompareTo(const String& other) const;
    bool Equals(const Object& other) const override;
    bool Equals(const String& other, bool caseSensitive) const;
    int GetHashCode() const override;
    // A wide copy, valid until the string changes.
    const mchar* GetPointer() const;

    String& operator+=(const String& rhs);
    bool operator==(const String& rhs) const { return units_ == rhs.units_; }
    bool operator!=(const String& rhs) const { return units_ != rhs.units_; }

private:
    std::u16string units_;
    mutable std::wstring wide_;
};

String operator+(const String& lhs, const String& rhs);

class Integer : public Object {
public:
    Integer();
    explicit Integer(int value);
    int ToInt() const { return value; }
    bool Equals(const Object& other) const override;
    int GetHashCode() const override { return value; }
    // Decimal text (optional sign) to int; on failure `value` is left as it was.
    static result Parse(const String& text, int& value);
    static String ToString(int value);

    int value = 0;
};

class DateTime : public Object {
public:
    DateTime();
    result SetValue(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    int GetYear() const { return year_; }
    int GetMonth() const { return month_; }
    int GetDay() const { return day_; }
    int GetHour() const { return hour_; }
    int GetMinute() const { return minute_; }
    int GetSecond() const { return second_; }
    bool Equals(const Object& other) const override;

private:
    int year_ = 1, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0;
};

namespace Collection {

class IEnumerator {
public:
    virtual ~IEnumerator();
    virtual result MoveNext() = 0;
    virtual Object* GetCurrent() const = 0;
    virtual result Reset() = 0;
};

// A list of object pointers. The list does not own its elements unless asked
// to delete them (RemoveAll(true), RemoveAt(i, true)).
class IList {
public:
    virtual ~IList();
    virtual result Add(const Object& obj) = 0;
    virtual Object* GetAt(int index) = 0;
    virtual const Object* GetAt(int index) const = 0;
    virtual int GetCount() const = 0;
    virtual result RemoveAt(int index, bool deallocate = false) = 0;
    virtual void RemoveAll(bool deallocate = false) = 0;
    virtual result InsertAt(const Object& obj, int index) = 0;
    virtual bool Contains(const Object& obj) const = 0;
    virtual IEnumerator* GetEnumeratorN() const = 0;
};

class ArrayList : public IList, public Object {
public:
    ArrayList();
    ~ArrayList() override;
    result Construct(int capacity = 10);
    result Add(const Object& obj) override;
    Object* GetAt(int index) override;
    const Object* GetAt(int index) const override;
    int GetCount() const override { return static_cast<int>(items_.size()); }
    result RemoveAt(int index, bool deallocate = false) override;
    void RemoveAll(bool deallocate = false) override;
    result InsertAt(const Object& obj, int index) override;
    bool Contains(const Object& obj) const override;
    IEnumerator* GetEnumeratorN() const override;

private:
    std::vector<Object*> items_;
    bool constructed_ = false;
};

}  // namespace Collection

namespace Runtime {

class Timer;

class ITimerEventListener {
public:
    virtual ~ITimerEventListener();
    virtual void OnTimerExpired(Timer& timer) = 0;
};

// One-shot timer on the event loop's clock.
class Timer : public Object {
public:
    Timer();
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    result Construct(const ITimerEventListener& listener);
    // Starts (or restarts) the timer: one OnTimerExpired after `timeout` ms.
    result Start(int timeout);
    result Cancel();

private:
    ITimerEventListener* listener_ = nullptr;
    std::uint64_t pending_ = 0;  // event-loop handle, 0 when not running
};

}  // namespace Runtime

}  // namespace Osp::Base
