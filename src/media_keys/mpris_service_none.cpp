// A system without a session bus of the freedesktop kind: the desktop's media keys do not reach
// the launcher.
#include "media_keys/mpris_service.h"

namespace q3al {

mpris_service::mpris_service(event_sink, line_output&, music_link) {}
mpris_service::~mpris_service() = default;
void mpris_service::publish(const music_snapshot&) {}

}  // namespace q3al
