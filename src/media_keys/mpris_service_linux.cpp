#include <stdexcept>
#include <string>

#include "media_keys/mpris_module.h"
#include "support/private_module.h"

// Linked into the program only where sd-bus is (the tests); the launcher has it from its module.
extern "C" __attribute__((weak)) const q3al::mpris_entries* q3al_mpris_entries();

namespace q3al {

namespace {

const mpris_entries* load_entries() {
    if (q3al_mpris_entries != nullptr) return q3al_mpris_entries();
    using entry_function = const mpris_entries* (*)();
    return reinterpret_cast<entry_function>(
        private_module_entry("q3a-launcher-desktop.so", MPRIS_ENTRIES_ENTRY, "the media keys"))();
}

// The module's entries, loaded at the first service and kept; a failed load throws, and the next
// service tries again.
const mpris_entries& module() {
    static const mpris_entries* const entries = load_entries();
    return *entries;
}

}  // namespace

mpris_service::mpris_service(event_sink post, line_output& output, music_link music) {
    try {
        bus_ = module().join(std::move(post), output, std::move(music));
    } catch (const std::runtime_error& e) {
        // The launcher goes on without the media keys, as it does without a session bus.
        output.print(std::string("[DEBUG] No media keys: ") + e.what());
    }
}

mpris_service::~mpris_service() {
    if (bus_) module().leave(*bus_);
}

void mpris_service::publish(const music_snapshot& snapshot) {
    if (bus_) module().publish(*bus_, snapshot);
}

}  // namespace q3al
