#include "RecordFileName.h"

using Osp::Base::String;

String RecordFileName(const Osp::Base::DateTime& when) {
    String name(L"/Home/Record");
    name.Append(L"/KV_");
    name.Append(when.GetYear());
    name.Append(when.GetMonth());
    name.Append(when.GetDay());
    name.Append(when.GetHour());
    name.Append(when.GetMinute());
    name.Append(L".wav");
    return name;
}

String FirstFreeRecordFileName(const String& name, const std::function<bool(const String&)>& exists) {
    if (!exists(name)) return name;
    const String ext(L".wav");
    String stem = name;
    if (stem.EndsWith(ext)) stem.Remove(stem.GetLength() - ext.GetLength(), ext.GetLength());
    // A response records at most about twice a minute; this bound only keeps
    // a broken folder from looping forever.
    for (int n = 2; n <= 999; ++n) {
        String candidate = stem;
        candidate.Append(L"_");
        candidate.Append(n);
        candidate.Append(ext);
        if (!exists(candidate)) return candidate;
    }
    return String();
}
