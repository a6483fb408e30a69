// SPDX-License-Identifier: MIT
// What screen readers are told about the controls, through Windows' accessibility (MSAA): the
// control's name and description annotated on its window, and each change announced.
#include "peers.h"

#include <initguid.h>
#include <objbase.h>
#include <oleacc.h>

namespace {

// The annotation service, or null where the system has none: then the controls keep the names
// Windows gives them, and the program works as ever.
IAccPropServices* Annotations() {
    static IAccPropServices* const services = []() -> IAccPropServices* {
        const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(initialized) && initialized != RPC_E_CHANGED_MODE)
            return nullptr;
        IAccPropServices* found = nullptr;
        if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&found))))
            return nullptr;
        return found;
    }();
    return services;
}

} // namespace

void TControlPeer::AccessibleChanged(const TControl& control, DWORD event) {
    if (!Handle)
        return;
    const bool name = event == EVENT_OBJECT_NAMECHANGE;
    if (IAccPropServices* services = Annotations())
        services->SetHwndPropStr(
            Handle, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
            name ? PROPID_ACC_NAME : PROPID_ACC_DESCRIPTION,
            WideText(name ? control.AccessibleName() : control.AccessibleDescription()).c_str());
    NotifyWinEvent(event, Handle, OBJID_CLIENT, CHILDID_SELF);
}
