/*
 * Keeps printed lines in order as a deque of pieces and counts their bytes against two limits, one
 * for echoes and one for everything. A line enters through push(), leaves in a batch from take(),
 * and gives its room back only when that batch is handed to written(), so bytes being written
 * still count. Nothing here locks.
 */
#include "support/output_queue.h"

namespace q3al {

namespace {

// Lines of one kind that follow each other are kept together, in pieces of about this size, so that
// a burst costs little more than its bytes and the writer still takes it in handy amounts.
constexpr std::size_t PIECE_BYTES = 16 * 1024;

}  // namespace

line_kind kind_of(std::string_view line) {
    return line.starts_with("[GAME] ") || line.starts_with("[GAME RAW] ") ? line_kind::echo
                                                                          : line_kind::own;
}

std::string dropped_notice(std::size_t echoes, std::size_t own) {
    return "[DEBUG] The terminal did not take all output: " + std::to_string(echoes) +
           " echoed console lines and " + std::to_string(own) +
           " of the launcher's own lines were dropped.";
}

bool output_queue::push(std::string_view line, bool to_start_log) {
    const line_kind kind = kind_of(line);
    const std::size_t size = line.size() + 1;
    // An echo has to fit both limits, an own line only the total, so echoes at their limit still
    // leave the rest of the total to own lines.
    const bool room = total_bytes_ + size <= limits_.total_bytes &&
                      (kind == line_kind::own || echo_bytes_ + size <= limits_.echo_bytes);
    if (!room) {
        // Drops that follow each other add to one notice. A line kept in between ends it, and the
        // next drop opens a new one at its own place in the order.
        if (pieces_.empty() || pieces_.back().type != piece::what::dropped) {
            pieces_.push_back(piece{piece::what::dropped});
        }
        piece& notice = pieces_.back();
        ++(kind == line_kind::echo ? notice.dropped_echoes : notice.dropped_own);
        notice.to_start_log = notice.to_start_log || to_start_log;
        return false;
    }
    total_bytes_ += size;
    if (kind == line_kind::echo) echo_bytes_ += size;
    // Only the last piece can grow, and only with lines of the same kind and log choice, since
    // take() treats a piece as one. The size is checked before appending, so a piece may pass the
    // mark by its last line.
    if (pieces_.empty() || pieces_.back().type != piece::what::lines ||
        pieces_.back().kind != kind || pieces_.back().to_start_log != to_start_log ||
        pieces_.back().text.size() >= PIECE_BYTES) {
        pieces_.push_back(piece{piece::what::lines, kind, to_start_log});
    }
    std::string& text = pieces_.back().text;
    text.append(line);
    text += '\n';
    return true;
}

void output_queue::close_start_log() { pieces_.push_back(piece{piece::what::closes_log}); }

output_batch output_queue::take(std::size_t max_bytes) {
    output_batch batch;
    // Pieces are taken whole, so a batch may pass the maximum by most of a piece; a maximum of 0
    // takes nothing.
    while (!pieces_.empty() && batch.terminal.size() < max_bytes && !batch.closes_start_log) {
        piece next = std::move(pieces_.front());
        pieces_.pop_front();
        switch (next.type) {
            case piece::what::closes_log:
                batch.closes_start_log = true;
                break;
            case piece::what::dropped:
                // The notice's own text was never counted by push(), so it is left out of the
                // batch's byte counts too.
                next.text = dropped_notice(next.dropped_echoes, next.dropped_own) + '\n';
                break;
            case piece::what::lines:
                batch.total_bytes += next.text.size();
                if (next.kind == line_kind::echo) batch.echo_bytes += next.text.size();
                break;
        }
        if (next.to_start_log) batch.start_log += next.text;
        batch.terminal += next.text;
    }
    return batch;
}

// Each batch is to be handed back once: the counts are unsigned, and subtracting the same batch
// twice could wrap them round and leave no room.
void output_queue::written(const output_batch& batch) {
    total_bytes_ -= batch.total_bytes;
    echo_bytes_ -= batch.echo_bytes;
}

}  // namespace q3al
