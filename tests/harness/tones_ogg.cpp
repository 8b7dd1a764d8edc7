/*
 * Turns generated float samples into an Ogg Vorbis file by driving libvorbis and libogg by hand.
 * Samples go into the analysis buffer, come out as blocks, then as packets, and end as pages
 * written to the file. The three header packets have to come before the audio, and a submission of
 * zero samples comes last, which makes the encoder hand over what it still holds and mark the end.
 */
#include <vorbis/vorbisenc.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "harness/tones.h"

namespace q3al::test {

namespace {

// Pageout gives a page once libogg finds enough data for one, while flush forces out whatever
// packets wait. The page points into the stream's own memory, so both parts are written before the
// next call.
void write_pages(std::ofstream& out, ogg_stream_state& stream, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out.write(reinterpret_cast<const char*>(page.body), page.body_len);
    }
}

}  // namespace

void write_ogg_tone(const std::filesystem::path& path, double seconds, double frequency) {
    write_ogg(path, {seconds, frequency});
}

void write_ogg(const std::filesystem::path& path, const ogg_tone& wanted) {
    const std::vector<float> samples = tone(wanted.seconds, wanted.frequency);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, TONE_RATE, 0.3f) != 0)
        throw std::runtime_error("vorbis encoder");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const std::string& tag : wanted.comments) vorbis_comment_add(&comment, tag.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    // The flush closes the header pages, because Vorbis in Ogg needs the first audio packet to
    // begin on a fresh page.
    write_pages(out, stream, true);

    constexpr std::size_t CHUNK = 1024;
    for (std::size_t at = 0;; at += CHUNK) {
        // The inner min keeps the unsigned subtraction from wrapping once `at` passes the end:
        // 2500 samples give counts of 1024, 1024, 452 and then 0.
        const std::size_t count = std::min(CHUNK, samples.size() - std::min(at, samples.size()));
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i) buffer[0][i] = samples[at + i];
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        // One submission can yield no block or several, so the encoder is drained before it gets
        // more samples.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                write_pages(out, stream, wanted.small_pages);
            }
        }
        if (count == 0) break;
    }
    write_pages(out, stream, true);

    // Torn down in the reverse order of set-up; the encoder state refers to `info`, which
    // therefore goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
}

}  // namespace q3al::test
