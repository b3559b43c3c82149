#include "core/audio/sounds/CueSynth.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>

namespace velnora::sounds {
namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// Cues sit well below full scale: they accompany speech, they must not startle.
constexpr float peakLevel = 0.5f;

using Signal = std::vector<float>;

Signal silence(double seconds)
{
    return Signal(std::size_t(seconds * sampleRate), 0.0f);
}

double at(std::size_t index)
{
    return double(index) / sampleRate;
}

// A quick rise, then an exponential fall with time constant `decay`.
double envelope(double t, double attack, double decay)
{
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// A tone whose frequency glides exponentially from `from` to `to` over `glide` seconds.
void addTone(Signal& out, double start, double length, double from, double to, double glide, double level,
             double attack, double decay, const std::vector<std::pair<double, double>>& partials = {{1, 1}})
{
    const std::size_t first = std::size_t(start * sampleRate);
    const std::size_t count = std::min(out.size() - std::min(out.size(), first), std::size_t(length * sampleRate));
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = at(i);
        const double progress = glide > 0 ? std::min(t / glide, 1.0) : 1.0;
        const double frequency = from * std::pow(to / from, progress);
        phase += twoPi * frequency / sampleRate;
        double value = 0;
        for (const auto& [ratio, gain] : partials)
            value += gain * std::sin(phase * ratio);
        out[first + i] += float(level * envelope(t, attack, decay) * value);
    }
}

// Repeatable noise through a two-pole resonator at `centre`.
void addBreath(Signal& out, double start, double length, double centre, double q, double level, double attack,
               double decay)
{
    const std::size_t first = std::size_t(start * sampleRate);
    const std::size_t count = std::min(out.size() - std::min(out.size(), first), std::size_t(length * sampleRate));
    const double w = twoPi * centre / sampleRate;
    const double r = 1 - w / (2 * q);
    const double a1 = 2 * r * std::cos(w);
    const double a2 = -r * r;
    double y1 = 0, y2 = 0;
    std::uint32_t seed = 0x2545F491u;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1u << 24) * 2 - 1;
        const double y = (1 - r) * noise + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        out[first + i] += float(level * envelope(at(i), attack, decay) * y);
    }
}

// Fades both ends so no sound starts or stops with a click, then scales to the cue level.
Signal finish(Signal signal)
{
    const std::size_t fade = std::min(signal.size() / 2, std::size_t(0.004 * sampleRate));
    for (std::size_t i = 0; i < fade; ++i) {
        const float ramp = float(i) / float(fade);
        signal[i] *= ramp;
        signal[signal.size() - 1 - i] *= ramp;
    }
    float peak = 0;
    for (float v : signal)
        peak = std::max(peak, std::abs(v));
    const float gain = peak > 0 ? peakLevel / peak : 0;
    for (float& v : signal)
        v *= gain;
    return signal;
}

// A drop of pitch, like a cork leaving a bottle.
Signal pop()
{
    Signal s = silence(0.09);
    addTone(s, 0, 0.09, 950, 260, 0.045, 1, 0.002, 0.018);
    return s;
}

// A hollow blown note with a little breath at its start.
Signal bottle()
{
    Signal s = silence(0.32);
    addTone(s, 0, 0.32, 430, 500, 0.04, 1, 0.018, 0.08, {{1, 1}, {2, 0.25}, {3, 0.08}});
    addBreath(s, 0, 0.12, 480, 6, 2.5, 0.01, 0.03);
    return s;
}

// A small bell: a high tone with inharmonic partials that die out first.
Signal tink()
{
    Signal s = silence(0.26);
    addTone(s, 0, 0.26, 2637, 2637, 0, 1, 0.001, 0.06, {{1, 1}, {2.76, 0.35}, {5.4, 0.12}});
    return s;
}

// Dit, dit, dah.
Signal morse()
{
    Signal s = silence(0.36);
    for (const auto& [start, length] : {std::pair{0.0, 0.05}, {0.1, 0.05}, {0.2, 0.15}})
        addTone(s, start, length, 760, 760, 0, 1, 0.005, 10, {{1, 1}, {3, 0.1}});
    return s;
}

// A clear, long-ringing high note.
Signal ping()
{
    Signal s = silence(0.7);
    addTone(s, 0, 0.7, 1568, 1568, 0, 1, 0.002, 0.17, {{1, 1}, {2, 0.15}});
    return s;
}

// A sonar ping and its echo.
Signal submarine()
{
    Signal s = silence(0.9);
    addTone(s, 0, 0.55, 520, 500, 0.3, 1, 0.012, 0.16, {{1, 1}, {2, 0.1}});
    addTone(s, 0.22, 0.6, 520, 500, 0.3, 0.35, 0.02, 0.18, {{1, 1}, {2, 0.1}});
    return s;
}

// Two buzzing croaks, the second a little higher.
Signal frog()
{
    Signal s = silence(0.36);
    const std::vector<std::pair<double, double>> buzz = {{1, 1}, {2, 0.5}, {3, 0.33}, {4, 0.25}, {5, 0.2}, {6, 0.16}};
    addTone(s, 0, 0.13, 170, 150, 0.13, 1, 0.01, 0.06, buzz);
    addTone(s, 0.17, 0.18, 200, 175, 0.18, 1, 0.01, 0.07, buzz);
    // The croak's flutter: 30 pulses a second.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] *= float(0.6 + 0.4 * std::sin(twoPi * 30 * at(i)));
    return s;
}

// A soft gust of air.
Signal blow()
{
    Signal s = silence(0.45);
    addBreath(s, 0, 0.45, 900, 2, 1, 0.09, 0.12);
    return s;
}

// Two falling notes: something went wrong.
Signal alert()
{
    Signal s = silence(0.34);
    addTone(s, 0, 0.13, 880, 880, 0, 1, 0.004, 0.08, {{1, 1}, {2, 0.2}});
    addTone(s, 0.14, 0.2, 660, 660, 0, 1, 0.004, 0.09, {{1, 1}, {2, 0.2}});
    return s;
}

const std::vector<std::pair<QString, std::function<Signal()>>>& makers()
{
    static const std::vector<std::pair<QString, std::function<Signal()>>> table = {
        {QStringLiteral("Pop"), pop},     {QStringLiteral("Bottle"), bottle},       {QStringLiteral("Tink"), tink},
        {QStringLiteral("Morse"), morse}, {QStringLiteral("Ping"), ping},           {QStringLiteral("Submarine"), submarine},
        {QStringLiteral("Frog"), frog},   {QStringLiteral("Blow"), blow},           {alertName, alert},
    };
    return table;
}

} // namespace

QStringList names()
{
    QStringList result;
    for (const auto& [name, make] : makers())
        result.append(name);
    return result;
}

std::shared_ptr<const std::vector<float>> sound(const QString& name)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const std::vector<float>>> made;
    const std::lock_guard lock(mutex);
    if (auto found = made.value(name))
        return found;
    for (const auto& [known, make] : makers()) {
        if (known == name)
            return made[name] = std::make_shared<const std::vector<float>>(finish(make()));
    }
    return nullptr;
}

} // namespace velnora::sounds
