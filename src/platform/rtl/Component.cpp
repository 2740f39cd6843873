/*
 * Takes component trees down in a fixed order and keeps the links between components that refer to
 * each other. Free, an owner's teardown and a Root's destructor all lead to Dismantle, which runs
 * while the object is still whole, so virtual calls reach the derived class. Each link is stored
 * at both ends, so either end going clears the pair.
 */
#include "Component.h"

#include <algorithm>
#include <utility>

namespace vcl {

TComponent::TComponent(TOwner owner) : owner_(owner.owner_), madeByMakeOrRoot_(owner.madeByMakeOrRoot_) {}

TComponent::~TComponent()
{
    // Only a component made with nullptr comes here whole: it owns nothing,
    // but others may still hold it.
    SendFreeNotices();
    DestroyComponents();
}

void TComponent::CheckCanOwn() const
{
    if (!madeByMakeOrRoot_)
        throw EProgrammingError("component '" + name_ + "' cannot own components: make it with its owner's Make "
                                "or as a Root");
}

void TComponent::Dismantle()
{
    // Set before any callback runs, so a nested call returns at once.
    if (std::exchange(dismantled_, true))
        return;
    SendFreeNotices();
    BeforeDestruction();
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    // Last made first, so nothing outlives what it was attached to.
    while (!components_.empty()) {
        std::unique_ptr<TComponent> last = std::move(components_.back());
        // Off the list before Dismantle, so a Free() on it from a callback finds no entry and
        // returns.
        components_.pop_back();
        last->Dismantle();
    }
}

void TComponent::Free()
{
    if (!owner_ || !madeByMakeOrRoot_)
        throw EProgrammingError("component '" + name_ + "' is not owned: whoever holds it frees it");
    auto& siblings = owner_->components_;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    if (it == siblings.end())
        return; // already on its way out
    // Keeps the object alive through Dismantle; it is deleted on return, so callers must not touch
    // it afterwards.
    std::unique_ptr<TComponent> self = std::move(*it);
    siblings.erase(it);
    self->Dismantle();
}

void TComponent::FreeNotification(TComponent* other)
{
    if (!other || other == this || std::find(notices_.begin(), notices_.end(), other) != notices_.end())
        return;
    notices_.push_back(other);
    other->notices_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other)
{
    if (!other)
        return;
    std::erase(notices_, other);
    std::erase(other->notices_, this);
}

void TComponent::SendFreeNotices()
{
    while (!notices_.empty()) {
        TComponent* other = notices_.back();
        notices_.pop_back();
        // Both entries are gone before the call, so the handler may call RemoveFreeNotification
        // without upsetting this loop.
        std::erase(other->notices_, this);
        other->Notification(*this, TOperation::opRemove);
    }
}

void TComponent::Notification(TComponent&, TOperation) {}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    for (const auto& c : components_)
        if (c->name_ == name)
            return c.get();
    return nullptr;
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::EndLoading()
{
    // Cleared first, since a timer's Loaded starts nothing while Loading() is true.
    loading_ = false;
    Loaded();
}

Scheduler* TComponent::TimerScheduler() const { return owner_ ? owner_->TimerScheduler() : nullptr; }

} // namespace vcl
