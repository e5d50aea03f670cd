// The function the platform loads and calls to run the application.

#include "Kelvora.h"

#include <osp/app.h>
#include <osp/base.h>

using namespace Osp::Base;
using namespace Osp::Base::Collection;

extern "C" __attribute__((visibility("default"))) int OspMain(int argc, char* argv[]) {
    ArrayList* args = new ArrayList();
    args->Construct(10);
    for (int i = 0; i < argc; ++i) args->Add(*new String(argv[i]));

    result r = Osp::App::Application::Execute(Kelvora::CreateInstance, args, Osp::App::APP_ATTRIBUTE_USER);

    args->RemoveAll(true);
    delete args;
    // The process status can only carry the low bits of a platform result.
    return r == E_SUCCESS ? 0 : static_cast<int>(r & 0xFFFF);
}
