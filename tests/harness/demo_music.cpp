// Writes a few short tunes for the demo game folder: demo_music FOLDER
// or one tone of a given length: demo_music FILE.ogg SECONDS
#include <cmath>
#include <iostream>
#include <string>

#include "harness/tones.h"

int main(int argc, char** argv) {
    if (argc == 3) {
        q3al::test::write_ogg_tone(argv[1], std::stod(argv[2]), 440.0);
        return 0;
    }
    if (argc != 2) {
        std::cerr << "usage: demo_music FOLDER | demo_music FILE.ogg SECONDS\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // A few notes of the A minor scale, a couple of seconds each.
    q3al::test::write_wav_tone(folder / "Arena Anthem.wav", 4.0, 440.0);
    q3al::test::write_ogg_tone(folder / "Rocket Waltz.ogg", 4.0, 523.25);
    q3al::test::write_ogg_tone(folder / "Railgun Blues.ogg", 4.0, 329.63);
    q3al::test::write_wav_tone(folder / "Final Frag.wav", 4.0, 392.0);
    return 0;
}
