/*
 * Passes assignment between objects from the target's Assign to the source's AssignTo, and keeps a
 * tree of components in which each owner deletes what it still owns.
 */
#include "Classes.h"

#include <algorithm>

void TPersistent::Assign(const TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    AssignError(source);
}

// Reached when the source's class has no override of its own; the error is raised on dest so that
// it names the source first, then the target.
void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    std::string sourceName = source != nullptr ? source->ClassName() : "nil";
    throw EConvertError(Format(platform_messages::AssignError, {sourceName, ClassName()}));
}

void RaiseListIndexError(long long index) { throw EListError(Format(platform_messages::ListIndexError, {index})); }

TComponent::TComponent(TComponent* owner) {
    if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go first, newest first, so that later ones may still
    // refer to earlier ones while they are freed.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // With no owner set, the child's destructor skips RemoveComponent on this list.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return components_[index];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* component : components_)
        if (SameText(component->Name(), name)) return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    // Leaving the old owner first prevents a second delete; reinserting under the same owner moves
    // the component last, so it is freed first.
    if (component->owner_ != nullptr) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    auto it = std::find(components_.begin(), components_.end(), component);
    // A component not listed here keeps its owner_.
    if (it == components_.end()) return;
    components_.erase(it);
    component->owner_ = nullptr;
}
