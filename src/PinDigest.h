// The stored PIN (column PASSWORD): "0" for none, an Argon2id digest text, or
// in stores of older versions the four digits themselves.
#pragma once

#include <osp/base.h>

// False for the sentinel "0" and for an empty value.
bool IsPinSet(const Osp::Base::String& stored);

// The PIN as older versions kept it: the four digits themselves.
bool IsLegacyPin(const Osp::Base::String& stored);

// A salted Argon2id digest of exactly four decimal digits, in libsodium's
// encoded form (salt and parameters inside; never "0", never four characters).
// Empty when the input is not four digits or hashing failed: store nothing then.
Osp::Base::String MakePinDigest(const Osp::Base::String& fourDigits);

// Whether `typed` is the PIN held in `stored`; never true when no PIN is set.
bool PinMatches(const Osp::Base::String& stored, const Osp::Base::String& typed);
