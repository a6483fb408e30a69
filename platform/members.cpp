// SPDX-License-Identifier: MIT
// The members of the application object, the form and the controls that are the same on every
// desktop. Each backend compiles this file against its own peers.h, whose classes give every
// control peer its logical bounds and a Place(form) that shows the control there.
#include "peers.h"

TApplication::TApplication() : PeerObject(std::make_unique<TApplicationPeer>()) {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

TForm::~TForm() {
    // The controls first, each with its window; then the form's window.
    Owned.clear();
    Placed.clear();
}

TControl::TControl(TForm& owner, std::unique_ptr<TControlPeer> peer)
    : Form(owner), PeerObject(std::move(peer)) {
    owner.Placed.push_back(this);
}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
    TControlPeer& peer = *PeerObject;
    peer.Left = left;
    peer.Top = top;
    peer.Width = width;
    peer.Height = height;
    peer.Place(Form);
}

int TControl::Left() const {
    return PeerObject->Left;
}
int TControl::Top() const {
    return PeerObject->Top;
}
int TControl::Width() const {
    return PeerObject->Width;
}
int TControl::Height() const {
    return PeerObject->Height;
}
