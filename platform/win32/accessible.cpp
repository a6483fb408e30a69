// SPDX-License-Identifier: MIT
// What screen readers are told about the controls, through Windows' accessibility (MSAA): each
// control answers WM_GETOBJECT with an object that says its name, description and role and
// leaves everything else to the object Windows makes for its window; each change is announced.
#include "peers.h"

#include <commctrl.h>
#include <oleacc.h>

namespace {

// Answers a screen reader's request for a control's window with a COM object that wraps the one
// Windows makes. TControlPeer creates the object at the first request and hands the same one out
// afterwards; its methods read the texts and the role back from the peer and pass other questions
// on. The peer and the screen readers share it by reference count, so it can outlive the control:
// the peer's destructor detaches it first, and from then on the wrapped object's absence marks it
// as disconnected.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Hands out a text as a screen reader takes it; S_FALSE for none.
HRESULT TextResult(const std::wstring& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // No text is a success of its own kind in COM, not an error; the out pointer is already null
    // by then.
    if (text.empty())
        return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

// Lives as long as a screen reader holds it; once the control is gone it answers that it is.
class TAccessibleObject final : public IAccessible {
public:
    // Takes over the caller's reference to the standard object without adding one; Detach gives it
    // back. The peer is only pointed at, not owned.
    TAccessibleObject(TControlPeer& peer, IAccessible* standard)
        : Peer(&peer), Standard(standard) {}
    TAccessibleObject(const TAccessibleObject&) = delete;
    TAccessibleObject& operator=(const TAccessibleObject&) = delete;

    // Peer and Standard are cleared together, so the methods below need to test only Standard
    // before they use either. CoDisconnectObject then cuts off clients in other processes; the
    // peer's own reference keeps this object alive through the call.
    void Detach() {
        Peer = nullptr;
        if (Standard)
            Standard->Release();
        Standard = nullptr;
        CoDisconnectObject(static_cast<IAccessible*>(this), 0);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The three interfaces share one pointer, since IAccessible derives from IDispatch and
        // that from IUnknown. The reference added here is the caller's to release.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) ||
            iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The standard object's walk over the children and its window; nothing else of it, so
        // that it is this object that goes to the screen reader.
        if (Standard && (iid == __uuidof(IEnumVARIANT) || iid == __uuidof(IOleWindow)))
            return Standard->QueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    // The count is a plain integer, not an interlocked one, so the object must be used on one
    // thread; the single-threaded apartment that TApplication::Initialize asks for brings outside
    // calls to that thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied because the member no longer exists once the object has deleted
        // itself.
        const ULONG left = --References;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch: screen readers call the methods themselves.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        // Zero says that there is no type information, in keeping with the E_NOTIMPL of the next
        // three methods.
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible: what the control says of itself, then the standard object's answers.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!Standard)
            return CO_E_OBJNOTCONNECTED;
        // Only the control itself is answered from the peer. A child's id, or a control with no
        // name of its own, goes to the standard object, so an empty name means Windows' answer and
        // not silence.
        if (IsSelf(child) && !Peer->AccessibleName.empty())
            return TextResult(Peer->AccessibleName, name);
        return Standard->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (!Standard)
            return CO_E_OBJNOTCONNECTED;
        if (IsSelf(child) && !Peer->AccessibleDescription.empty())
            return TextResult(Peer->AccessibleDescription, description);
        return Standard->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!Standard)
            return CO_E_OBJNOTCONNECTED;
        // The peer is asked before the child is looked at, which the test of Standard above makes
        // possible. A role of 0 means that the control has none of its own to tell, and the
        // standard object answers.
        if (const long own = Peer->AccessibleRole(); IsSelf(child) && own != 0 && role) {
            role->vt = VT_I4;
            role->lVal = own;
            return S_OK;
        }
        return Standard->get_accRole(child, role);
    }
    // From here on the answers are the standard object's unchanged, error codes and null handling
    // included, until Detach has released it.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return Standard ? Standard->get_accParent(parent) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return Standard ? Standard->get_accChildCount(count) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return Standard ? Standard->get_accChild(child, object) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Standard ? Standard->get_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Standard ? Standard->get_accState(child, state) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Standard ? Standard->get_accHelp(child, help) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return Standard ? Standard->get_accHelpTopic(file, child, topic) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return Standard ? Standard->get_accKeyboardShortcut(child, shortcut) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override {
        return Standard ? Standard->get_accFocus(child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return Standard ? Standard->get_accSelection(children) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Standard ? Standard->get_accDefaultAction(child, action) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return Standard ? Standard->accSelect(flags, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return Standard ? Standard->accLocation(left, top, width, height, child)
                        : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return Standard ? Standard->accNavigate(direction, start, end) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return Standard ? Standard->accHitTest(left, top, child) : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return Standard ? Standard->accDoDefaultAction(child) : CO_E_OBJNOTCONNECTED;
    }
    // The name is taken from the control through AccessibleChanged; a client cannot set it.
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return Standard ? Standard->put_accValue(child, value) : CO_E_OBJNOTCONNECTED;
    }

private:
    // Private, so that only Release can end the object. It has no Standard to release: the peer
    // calls Detach before it gives up the first reference.
    ~TAccessibleObject() = default;

    TControlPeer* Peer;
    IAccessible* Standard;
    // The first reference belongs to the peer that creates the object, and its destructor releases
    // it.
    ULONG References = 1;
};

TControlPeer::~TControlPeer() {
    // There is no object if nobody asked for one. Detach must come before Release, or a screen
    // reader still holding the object would reach a peer that is gone.
    if (Object) {
        Object->Detach();
        Object->Release();
    }
}

long TControlPeer::AccessibleRole() const {
    // Windows' own object says so for a list; Wine's calls it a client area.
    wchar_t name[32] = {};
    // If the call fails the name stays empty and matches nothing, which gives 0, the standard
    // object's role.
    GetClassNameW(Handle, name, 32);
    return lstrcmpiW(name, WC_COMBOBOXW) == 0 ? ROLE_SYSTEM_COMBOBOX : 0;
}

// Returns what WM_GETOBJECT is to be answered with, or 0 for no object. OBJID_CLIENT is -4: both
// 0xFFFFFFFC and 0xFFFFFFFFFFFFFFFC cut down to the same DWORD, so either form of the id matches.
LRESULT TControlPeer::Accessible(WPARAM wParam, LPARAM lParam) {
    // The object id comes as a 32-bit value, sign-extended or not.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT))
        return 0;
    // Object is set only once the standard object exists, so it never starts out without one, and
    // a failed attempt is made again at the next request.
    if (!Object) {
        IAccessible* standard = nullptr;
        if (FAILED(CreateStdAccessibleObject(Handle, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&standard))))
            return 0;
        Object = new TAccessibleObject(*this, standard);
    }
    // This call takes the references it needs for the client, so the peer's own stays untouched. A
    // failure comes back as a negative error code, which must not be passed on as an answer.
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, Object);
    return result > 0 ? result : 0;
}

// Copies the changed text into the peer and then announces it. Without a window nothing is stored
// or announced. Each event but a name change is taken as one of the description.
void TControlPeer::AccessibleChanged(const TControl& control, DWORD event) {
    if (!Handle)
        return;
    if (event == EVENT_OBJECT_NAMECHANGE)
        AccessibleName = WideText(control.AccessibleName());
    else
        AccessibleDescription = WideText(control.AccessibleDescription());
    // Comes after the text is stored, because a screen reader may answer the event by asking for
    // it at once.
    NotifyWinEvent(event, Handle, OBJID_CLIENT, CHILDID_SELF);
}
