// The engine's log device as the game's console (Windows): the shell joins the two rooms, so that
// the console's process follows a game through its log without knowing that device.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console_item.h"
#include "engine_log/log_session.h"
#include "engine_log/log_start.h"

namespace q3al {

class followed_log final : public item_console {
  public:
    explicit followed_log(std::unique_ptr<log_session> log) : log_(std::move(log)) {}

    void hand_back_to(std::function<void(const engine_event&)> news) override {
        log_->hand_back_to(std::move(news));
    }
    bool next(console_item& item) override { return log_->next(item); }
    void look_every(double seconds) override {
        log_->look_every(std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000)));
    }
    void game_ended() override { log_->game_ended(); }

  private:
    const std::unique_ptr<log_session> log_;
};

// A game followed through its log, started as follow_through_log sets it up.
inline followed_start follow_log(const std::vector<std::string>& game_line, line_output& output) {
    log_start start = follow_through_log(game_line, output);
    return {std::move(start.args),
            [follow = std::move(start.follow)](
                std::function<bool()> ended) -> std::unique_ptr<item_console> {
                return std::make_unique<followed_log>(follow(std::move(ended)));
            }};
}

}  // namespace q3al
