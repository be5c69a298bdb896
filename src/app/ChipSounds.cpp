/*
 * Sounds the verdict on a chip, with tones computed in memory rather than shipped as files.
 * MakeChipSounds tries ToneSounds first: its load() builds two WAV images, writes them to a
 * temporary folder and points a sound effect at each. Without an audio output, or when a file
 * cannot be written, the caller gets BellSounds instead, so the result is never null.
 */
#include "app/ChipSounds.h"

#include <QApplication>
#include <QAudioDevice>
#include <QByteArray>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace strizh::app {

namespace {

constexpr int kSampleRate = 22050;

// Appends the lowest byte first: 22050 (0x5622) in 4 bytes goes out as 22 56 00 00.
void PutLittleEndian(QByteArray& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A WAV file (16-bit mono PCM) of `beeps` tones of `frequency` Hz, each `milliseconds` long with as
// long a pause after it; every tone fades in and out, so it does not click.
QByteArray ToneWav(double frequency, int milliseconds, int beeps) {
    const int toneSamples = kSampleRate * milliseconds / 1000;
    QByteArray samples;
    for (int beep = 0; beep < beeps; ++beep) {
        for (int i = 0; i < toneSamples; ++i) {
            // Rises over the first 5 ms (about 110 samples) and falls over the last 5 ms: sample 0
            // is silent, sample 55 is at about half volume.
            const double fade = std::min({1.0, i / (kSampleRate * 0.005), (toneSamples - i) / (kSampleRate * 0.005)});
            const double value = 0.45 * fade * std::sin(2 * std::numbers::pi * frequency * i / kSampleRate);
            PutLittleEndian(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
        }
        // The pause goes only between tones, so a single beep ends with its last sample.
        if (beep + 1 < beeps) {
            samples.append(QByteArray(toneSamples * 2, '\0'));
        }
    }
    QByteArray wav("RIFF");
    // Counts everything after this field: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
    // header, then the samples.
    PutLittleEndian(wav, 36 + samples.size(), 4);
    wav.append("WAVEfmt ");
    PutLittleEndian(wav, 16, 4);
    PutLittleEndian(wav, 1, 2); // PCM
    PutLittleEndian(wav, 1, 2); // mono
    PutLittleEndian(wav, kSampleRate, 4);
    PutLittleEndian(wav, kSampleRate * 2, 4);
    PutLittleEndian(wav, 2, 2);
    PutLittleEndian(wav, 16, 2);
    wav.append("data");
    PutLittleEndian(wav, samples.size(), 4);
    return wav + samples;
}

class BellSounds final : public ChipSounds {
  public:
    void chipPassed() override { QApplication::beep(); }
    void chipFailed() override {
        QApplication::beep();
        QTimer::singleShot(180, [] { QApplication::beep(); });
    }
};

// The tones live as files in a folder of the system's temporary ones, gone with the window.
class ToneSounds final : public ChipSounds {
  public:
    bool load() {
        return folder_.isValid() && load(passed_, QStringLiteral("passed.wav"), ToneWav(1320, 120, 1)) &&
               load(failed_, QStringLiteral("failed.wav"), ToneWav(330, 140, 2));
    }
    void chipPassed() override { passed_.play(); }
    void chipFailed() override { failed_.play(); }

  private:
    bool load(QSoundEffect& effect, const QString& name, const QByteArray& wav) {
        QFile file(folder_.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) {
            return false;
        }
        // Closing flushes the buffered bytes, so the effect finds a complete file.
        file.close();
        effect.setSource(QUrl::fromLocalFile(file.fileName()));
        effect.setVolume(0.8F);
        return true;
    }

    // Declared first, so destroyed last: the effects go before the folder with their files is
    // deleted.
    QTemporaryDir folder_;
    QSoundEffect passed_;
    QSoundEffect failed_;
};

} // namespace

std::unique_ptr<ChipSounds> MakeChipSounds() {
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        auto tones = std::make_unique<ToneSounds>();
        if (tones->load()) {
            return tones;
        }
    }
    return std::make_unique<BellSounds>();
}

} // namespace strizh::app
