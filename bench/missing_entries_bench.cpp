// Passing over the missing entries of a playlist, as the decisions take the music output's
// reports: each entry that cannot be played costs the same, however long the list. The music
// output here is the step's own reports, answered at once, so the figure is the decisions' share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "core/step.h"

namespace {

using namespace q3al;

// The playlist of `missing` entries that cannot be played, and one last track that can; with
// `log_followed`, of an engine followed through its log (Windows), whose keys' files the step
// writes as it leaves the state.
launcher_state menus_with_missing_entries(int missing, bool log_followed = false) {
    launcher_state state{1};
    if (log_followed) {
        state.log.emplace();
        state.log->mod = "arena";
        state.log->mod_folder = "arena";
    }
    state.current_mode = play_mode::sequential;
    state.mod = game_mod::arena;
    state.game_volume_known = true;
    for (int i = 0; i < missing; ++i)
        state.playlist.push_back("/home/player/music/gone/track " + std::to_string(i) + ".ogg");
    state.playlist.push_back("/home/player/music/there.ogg");
    return state;
}

// Steps `first` and every report of the music output it leads to, as the music output's worker
// makes them: the files of a play in turn, the missing ones failing, until the last one starts.
// Whether the track started.
bool run_until_settled(launcher_state& state, event first) {
    const auto now = std::chrono::steady_clock::now();
    std::deque<event> events{std::move(first)};
    bool started = false;
    while (!events.empty()) {
        for (const action& a : step(state, events.front(), now)) {
            const auto* play = std::get_if<actions::play>(&a);
            if (play == nullptr) continue;
            std::vector<play_failure> failed;
            for (std::size_t next = 0; next <= play->then.size(); ++next) {
                const std::string& path = next == 0 ? play->path : play->then[next - 1];
                if (path.ends_with("there.ogg")) {
                    events.push_back(
                        events::track_started{path, 1, play->decision, {}, {}, std::move(failed)});
                    started = true;
                    break;
                }
                failed.push_back({path, "Track not found"});
            }
            if (failed.empty()) continue;
            play_failure last = std::move(failed.back());
            failed.pop_back();
            events.push_back(events::track_failed{std::move(last.path), std::move(last.reason),
                                                  play->attempt, std::move(failed)});
        }
        events.pop_front();
    }
    return started;
}

// The play key in the menus, with N missing entries ahead of the one track there: time per entry.
void PassingOverMissingEntries(benchmark::State& bench) {
    const int missing = static_cast<int>(bench.range(0));
    const bool log_followed = bench.range(1) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        launcher_state state = menus_with_missing_entries(missing, log_followed);
        bench.ResumeTiming();
        if (!run_until_settled(state, events::media_control{media_command::play}))
            bench.SkipWithError("the track there never started");
        bench.PauseTiming();
        state = launcher_state{1};  // its freeing is not the decisions' cost
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * missing);
}
BENCHMARK(PassingOverMissingEntries)
    ->ArgNames({"missing", "log_followed"})
    ->ArgsProduct({{1'000, 20'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same once every missing entry has failed before: they are passed over in the step itself.
void PassingOverKnownMissingEntries(benchmark::State& bench) {
    const int missing = static_cast<int>(bench.range(0));
    launcher_state state = menus_with_missing_entries(missing);
    run_until_settled(state, events::media_control{media_command::play});
    for (auto _ : bench) {
        state.playlist_index = 0;
        state.music = phase::stopped{};
        if (!run_until_settled(state, events::media_control{media_command::play}))
            bench.SkipWithError("the track there never started");
    }
    bench.SetItemsProcessed(bench.iterations() * missing);
}
BENCHMARK(PassingOverKnownMissingEntries)
    ->Arg(1'000)
    ->Arg(20'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
