// Builds the program's 30 sound effects and writes them as a C++ source of WAV images
// (src/effects/embedded_sounds.h declares what it defines); the build runs it, so the sounds
// are made from this file alone. With --wav-dir DIR it also writes each image as DIR/NAME.wav
// to listen to.
//
// Each base effect has one motif (notes and noise bursts in time); the three sets play it with
// their own voice: "retro" a soft-edged pulse wave and crushed noise, "modern" a warm sine a
// major third higher and smooth noise, "liquid" a bubbling FM tone with vibrato a fourth lower.
// Every note has its own attack and release and every image fades in and out, so no sound
// starts or stops with a click. The output is the same on every run (fixed noise seeds).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "effects/effect_table.h"

namespace {

using zorvane::effects::kBaseEffects;
using zorvane::effects::kSampleRate;
using zorvane::effects::kSetPrefixes;

constexpr double kPi = std::numbers::pi;

enum class Voice { kRetro, kModern, kLiquid };

// A tone gliding from `from` to `to` Hz.
struct Note {
  double start;   // seconds
  double length;  // seconds
  double from;
  double to;
  double gain;
};

// A burst of noise, brighter with a larger `brightness` (0..1).
struct Burst {
  double start;
  double length;
  double brightness;
  double gain;
};

struct Motif {
  std::vector<Note> notes;
  std::vector<Burst> bursts;
};

// Hz of a note `semitones` above A4.
double pitch(double semitones) { return 440.0 * std::pow(2.0, semitones / 12.0); }

Motif motif_of(std::string_view name) {
  Motif m;
  auto note = [&](double start, double length, double semis, double gain, double glide = 0) {
    m.notes.push_back({start, length, pitch(semis), pitch(semis + glide), gain});
  };
  if (name == "task-start") {
    // Three rising notes, then a soft hum that fades over the rest of the three seconds.
    note(0.00, 0.14, 3, 0.8);
    note(0.12, 0.14, 7, 0.8);
    note(0.24, 0.30, 10, 0.9);
    note(0.40, 2.55, -14, 0.35);
    note(0.40, 2.55, -7, 0.25);
  } else if (name == "task-aborted") {
    note(0.00, 0.20, 5, 0.9);
    note(0.20, 0.27, -2, 0.9, -2);
  } else if (name == "receipt-ready") {
    note(0.00, 0.22, 15, 0.8);
    note(0.18, 0.46, 22, 0.9);
  } else if (name == "settings-saved") {
    note(0.00, 0.12, 7, 0.8);
    note(0.10, 0.21, 14, 0.9, 1);
  } else if (name == "import-cancelled") {
    note(0.00, 0.41, 10, 0.9, -12);
  } else if (name == "notification-error") {
    note(0.00, 0.26, -17, 0.9);
    note(0.34, 0.37, -18, 0.9, -1);
  } else if (name == "paper-tear") {
    m.bursts.push_back({0.00, 0.30, 0.85, 0.9});
    m.bursts.push_back({0.26, 0.15, 0.55, 0.6});
    note(0.00, 0.05, 27, 0.25);
  } else if (name == "page-open") {
    note(0.00, 0.51, -5, 0.9, 12);
    m.bursts.push_back({0.00, 0.20, 0.3, 0.2});
  } else if (name == "page-close") {
    note(0.00, 0.41, 7, 0.9, -12);
    m.bursts.push_back({0.20, 0.20, 0.3, 0.2});
  } else if (name == "print-start") {
    // The print head: fourteen short strokes over a low motor tone.
    for (int i = 0; i < 14; ++i) m.bursts.push_back({0.02 + i * 0.095, 0.05, 0.7, 0.8});
    note(0.00, 1.39, -26, 0.3);
  }
  return m;
}

// Rises over `attack` seconds, falls over the last `release` seconds of `length`.
double envelope(double t, double length, double attack, double release) {
  if (t < 0 || t > length) return 0;
  double e = 1;
  if (t < attack) e = std::sin(0.5 * kPi * t / attack);
  if (length - t < release) e = std::min(e, std::sin(0.5 * kPi * (length - t) / release));
  return e * e;
}

double oscillator(Voice voice, double phase, double t) {
  const double x = 2 * kPi * phase;
  switch (voice) {
    case Voice::kRetro: {
      // A square wave from its first odd harmonics: the chip sound without the hard edges.
      double s = 0;
      for (int k = 1; k <= 9; k += 2) s += std::sin(k * x) / k;
      return s * 0.9;
    }
    case Voice::kModern:
      return std::sin(x) + 0.25 * std::sin(2 * x) + 0.08 * std::sin(3 * x);
    case Voice::kLiquid:
      return std::sin(x + 1.6 * std::sin(2 * x) * (0.6 + 0.4 * std::sin(2 * kPi * 9 * t)));
  }
  return 0;
}

double transpose(Voice voice) {
  switch (voice) {
    case Voice::kRetro:
      return 1.0;
    case Voice::kModern:
      return std::pow(2.0, 4 / 12.0);
    case Voice::kLiquid:
      return std::pow(2.0, -5 / 12.0);
  }
  return 1.0;
}

// A small deterministic noise source (xorshift).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed | 1) {}
  double next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

void add_note(std::vector<double>& out, const Note& n, Voice voice) {
  const double ratio = transpose(voice);
  const size_t first = static_cast<size_t>(n.start * kSampleRate);
  const size_t count = static_cast<size_t>(n.length * kSampleRate);
  const double release = std::min(0.06, n.length / 3);
  double phase = 0;
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double f = (n.from + (n.to - n.from) * t / n.length) * ratio;
    if (voice == Voice::kLiquid) f *= 1 + 0.02 * std::sin(2 * kPi * 6 * t);
    phase += f / kSampleRate;
    // Each note dies away a little, as a struck or plucked one does.
    const double decay = std::exp(-2.0 * t / n.length);
    out[first + i] +=
        n.gain * decay * envelope(t, n.length, 0.006, release) * oscillator(voice, phase, t);
  }
}

void add_burst(std::vector<double>& out, const Burst& b, Voice voice, Noise& noise) {
  const size_t first = static_cast<size_t>(b.start * kSampleRate);
  const size_t count = static_cast<size_t>(b.length * kSampleRate);
  // One-pole low-pass: a smaller coefficient keeps less of the high end.
  const double keep =
      voice == Voice::kModern ? 0.25 + 0.5 * b.brightness : 0.1 + 0.85 * b.brightness;
  double low = 0;
  double held = 0;
  double ring = 0;
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    low += keep * (noise.next() - low);
    double s = low;
    if (voice == Voice::kRetro) {
      // Sample-and-hold every 4 samples, in 16 steps: crushed like a chip's noise channel.
      if (i % 4 == 0) held = std::round(low * 8) / 8;
      s = held;
    } else if (voice == Voice::kLiquid) {
      ring += 2 * kPi * (900 + 600 * std::sin(2 * kPi * 5 * t)) / kSampleRate;
      s = 0.6 * low + 0.5 * std::sin(ring) * std::abs(low);
    }
    out[first + i] += b.gain * envelope(t, b.length, 0.004, std::min(0.03, b.length / 3)) * s;
  }
}

std::vector<int16_t> render(std::string_view name, uint32_t samples, Voice voice, uint32_t seed) {
  std::vector<double> mix(samples, 0.0);
  const Motif motif = motif_of(name);
  for (const Note& n : motif.notes) add_note(mix, n, voice);
  Noise noise(seed);
  for (const Burst& b : motif.bursts) add_burst(mix, b, voice, noise);

  double peak = 0;
  for (double s : mix) peak = std::max(peak, std::abs(s));
  const double scale = peak > 0 ? 0.6 / peak : 0;
  const double total = static_cast<double>(samples - 1) / kSampleRate;
  std::vector<int16_t> pcm(samples);
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    // The whole image fades in over 5 ms and out over 10 ms, ending on exactly 0.
    const double fade = envelope(t, total, 0.005, 0.010);
    pcm[i] = static_cast<int16_t>(std::lround(mix[i] * scale * fade * 32767));
  }
  return pcm;
}

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

std::string wav_image(const std::vector<int16_t>& pcm) {
  const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::string out = "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, 1);
  put_u32(out, kSampleRate);
  put_u32(out, kSampleRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  for (int16_t s : pcm) put_u16(out, static_cast<uint16_t>(s));
  return out;
}

// The bytes as one string literal in octal escapes (a byte array would compile far slower).
void write_literal(std::ostream& out, const std::string& bytes) {
  out << "    \"";
  size_t column = 0;
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%o", c);
    out << buf;
    column += std::char_traits<char>::length(buf);
    if (column > 96) {
      out << "\"\n    \"";
      column = 0;
    }
  }
  out << "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--wav-dir")) {
    std::cerr << "usage: zorvane-make-sounds OUTPUT.cpp [--wav-dir DIR]\n";
    return 2;
  }
  const std::filesystem::path output = argv[1];
  std::ofstream cpp(output.string() + ".tmp", std::ios::binary);
  cpp << "// Generated by resources/sounds/make_sounds.cpp at build time. Do not edit.\n"
         "#include \"effects/embedded_sounds.h\"\n\n"
         "namespace zorvane::effects::internal {\nnamespace {\n\n";
  const Voice voices[] = {Voice::kRetro, Voice::kModern, Voice::kLiquid};
  std::vector<size_t> sizes;
  for (size_t set = 0; set < kSetPrefixes.size(); ++set) {
    for (size_t base = 0; base < kBaseEffects.size(); ++base) {
      const auto& effect = kBaseEffects[base];
      const std::string name = std::string(kSetPrefixes[set]) + std::string(effect.name);
      const uint32_t seed = static_cast<uint32_t>(0x9E3779B9u * (set * 16 + base + 1));
      const std::string image = wav_image(render(effect.name, effect.samples, voices[set], seed));
      sizes.push_back(image.size());
      cpp << "// " << name << "\nconstexpr char kImage" << sizes.size() - 1 << "[] =\n";
      write_literal(cpp, image);
      cpp << ";\n\n";
      if (argc == 4) {
        std::ofstream wav(std::filesystem::path(argv[3]) / (name + ".wav"), std::ios::binary);
        wav << image;
      }
    }
  }
  cpp << "}  // namespace\n\nstd::string_view embedded_image(size_t index) {\n"
         "  switch (index) {\n";
  for (size_t i = 0; i < sizes.size(); ++i) {
    cpp << "    case " << i << ": return std::string_view(kImage" << i << ", " << sizes[i]
        << ");\n";
  }
  cpp << "  }\n  return {};\n}\n\n}  // namespace zorvane::effects::internal\n";
  cpp.close();
  if (!cpp) {
    std::cerr << "cannot write " << output << "\n";
    return 1;
  }
  std::filesystem::rename(output.string() + ".tmp", output);
  return 0;
}
