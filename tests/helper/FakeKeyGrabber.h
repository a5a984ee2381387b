#pragma once

#include "TrawlerHelper/HotKeyStatusMenuHelper/KeyGrabber.h"

#include <map>
#include <memory>
#include <optional>

namespace testsupport {

// Key grabs without a display: what is grabbed is kept in a shared state the test reads, and a
// press is a call.
class FakeKeyGrabber final : public helper::KeyGrabber {
public:
    struct State {
        std::map<QString, std::pair<QKeyCombination, std::function<void()>>> grabs;
        int grabCalls = 0;

        std::optional<QKeyCombination> grabbed(const QString& id) const
        {
            const auto it = grabs.find(id);
            if (it == grabs.end())
                return std::nullopt;
            return it->second.first;
        }
        // Presses `combination`; false when nothing has it.
        bool press(QKeyCombination combination) const
        {
            for (const auto& [id, grab] : grabs) {
                if (grab.first == combination) {
                    const auto pressed = grab.second;
                    pressed();
                    return true;
                }
            }
            return false;
        }
    };

    explicit FakeKeyGrabber(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }
    void grab(
        const QString& id, QKeyCombination combination, std::function<void()> pressed) override
    {
        ++state_->grabCalls;
        state_->grabs[id] = { combination, std::move(pressed) };
    }
    void ungrab(const QString& id) override { state_->grabs.erase(id); }

private:
    std::shared_ptr<State> state_;
};

} // namespace testsupport
