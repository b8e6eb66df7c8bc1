#pragma once
// Helpers for building a window's components in code, as its stored form
// resource would: each component is owned by the window, named after its
// designer name and, for controls, placed in its parent's client area.

#include <string>

#include "Controls.h"

template <class T>
T* MakeComponent(TComponent* owner, const std::string& name) {
    T* component = new T(owner);
    component->SetName(name);
    return component;
}

template <class T>
T* MakeControl(TComponent* owner, TWinControl* parent, const std::string& name, int left, int top, int width,
               int height) {
    T* control = MakeComponent<T>(owner, name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}
