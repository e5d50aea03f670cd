// Names of the response recordings in "/Home/Record".
#pragma once

#include <osp/base.h>

#include <functional>

// "/Home/Record/KV_" + year, month, day, hour, minute (decimal, no leading
// zeros, no separators) + ".wav".
Osp::Base::String RecordFileName(const Osp::Base::DateTime& when);

// `name` itself when it is free, else the first of name_2.wav, name_3.wav, ...
// that is free, so an earlier recording is never overwritten. Empty when no
// free name turns up within a sane number of tries.
Osp::Base::String FirstFreeRecordFileName(const Osp::Base::String& name,
                                          const std::function<bool(const Osp::Base::String&)>& exists);
