#include "CascadeKernel.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define PELMORIA_SSE2_CASCADE 1
#else
 #define PELMORIA_SSE2_CASCADE 0
#endif

namespace pelmoria
{
namespace
{
// The coefficients `count` steps along the line from `c`: one multiplication and one
// addition each.
inline BiquadCoefficients along (const BiquadCoefficients& c, const BiquadCoefficients& step, float count) noexcept
{
    return { c.b0 + step.b0 * count, c.b1 + step.b1 * count, c.b2 + step.b2 * count,
             c.a1 + step.a1 * count, c.a2 + step.a2 * count };
}

template <bool Ramp>
void runSectionScalar (CascadeSection& s, const BiquadCoefficients* step, int ch, const float* in, float* out, int n) noexcept
{
    auto c = s.c;
    auto l1 = s.s1[ch], l2 = s.s2[ch];

    for (int i = 0; i < n; ++i)
    {
        if constexpr (Ramp)
            c = along (s.c, *step, (float) (i + 1));

        const auto x = in[i];
        const auto y = c.b0 * x + l1;
        out[i] = y;
        l1 = c.b1 * x - c.a1 * y + l2;
        l2 = c.b2 * x - c.a2 * y;
    }

    s.s1[ch] = l1;
    s.s2[ch] = l2;
}

#if PELMORIA_SSE2_CASCADE

inline __m128 select (__m128 mask, __m128 ifSet, __m128 ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}

// Section k of a pipeline, one step for its four lanes (transposed direct form II): takes
// the section's input `v`, keeps the new state and returns the output. With Ramp the
// coefficients move along their line by the lane's step count; with Masked only the lanes
// whose section has a sample of this block (step t of n) keep their new state.
template <bool Ramp, bool Masked, typename P>
inline __m128 stepSection (P& p, int k, __m128 v, [[maybe_unused]] __m128 count, [[maybe_unused]] int t,
                           [[maybe_unused]] int n) noexcept
{
    __m128 cb0 = p.b0[k], cb1 = p.b1[k], cb2 = p.b2[k], ca1 = p.a1[k], ca2 = p.a2[k];

    if constexpr (Ramp)
    {
        // Lanes outside their block compute with coefficients off the line, but their
        // state is kept and their output feeds no lane inside it.
        const __m128 steps = _mm_sub_ps (count, p.d.lag[k]);
        cb0 = _mm_add_ps (cb0, _mm_mul_ps (p.d.b0[k], steps));
        cb1 = _mm_add_ps (cb1, _mm_mul_ps (p.d.b1[k], steps));
        cb2 = _mm_add_ps (cb2, _mm_mul_ps (p.d.b2[k], steps));
        ca1 = _mm_add_ps (ca1, _mm_mul_ps (p.d.a1[k], steps));
        ca2 = _mm_add_ps (ca2, _mm_mul_ps (p.d.a2[k], steps));
    }

    const __m128 out = _mm_add_ps (_mm_mul_ps (cb0, v), p.s1[k]);
    const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (cb1, v), _mm_mul_ps (ca1, out)), p.s2[k]);
    const __m128 n2 = _mm_sub_ps (_mm_mul_ps (cb2, v), _mm_mul_ps (ca2, out));

    if constexpr (Masked)
    {
        const __m128i lane = _mm_sub_epi32 (_mm_set1_epi32 (t), p.lag[k]);
        const __m128i active = _mm_and_si128 (_mm_cmpgt_epi32 (lane, _mm_set1_epi32 (-1)),
                                              _mm_cmplt_epi32 (lane, _mm_set1_epi32 (n)));
        const __m128 m = _mm_castsi128_ps (active);
        p.s1[k] = select (m, n1, p.s1[k]);
        p.s2[k] = select (m, n2, p.s2[k]);
    }
    else
    {
        p.s1[k] = n1;
        p.s2[k] = n2;
    }

    return out;
}

// How a pipeline spreads sections over the four lanes of its registers, and how samples
// go in and come out. Register k holds sections k, k+R, k+2R... (R registers in all), one
// group of lanes per section, a lane per channel of it; a section in lane group g takes
// its input from section k+gR-1, that is from the previous register's group g-1 (or, for
// register 0, from the last register's group g-1 of the previous step).
//
// Two channels: lanes [section k ch0, section k ch1, section k+R ch0, section k+R ch1].
struct TwoChannels
{
    static constexpr int channels = 2;

    const float* in0;
    const float* in1;
    float* out0;
    float* out1;

    // Group 0 takes the new samples, group 1 the last register's group 0.
    static __m128 feed (__m128 x, __m128 last) noexcept { return _mm_movelh_ps (x, last); }

    __m128 input (int t) const noexcept { return _mm_unpacklo_ps (_mm_load_ss (in0 + t), _mm_load_ss (in1 + t)); }

    // The last register's group 1 holds the cascade's output.
    void output (int i, __m128 last) const noexcept
    {
        const auto hi = _mm_movehl_ps (last, last);
        out0[i] = _mm_cvtss_f32 (hi);
        out1[i] = _mm_cvtss_f32 (_mm_shuffle_ps (hi, hi, 1));
    }

    // A section's two lanes hold the two channels' states.
    static void storeStates (CascadeSection& s, const float* t1, const float* t2, int firstLane) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            s.s1[ch] = t1[firstLane + ch];
            s.s2[ch] = t2[firstLane + ch];
        }
    }
};

// One channel: lanes [section k, section k+R, section k+2R, section k+3R], so a channel
// alone takes half the steps of two.
struct OneChannel
{
    static constexpr int channels = 1;

    const float* in;
    float* out;

    // Lane L takes the last register's lane L - 1; lane 0 the new sample.
    static __m128 feed (__m128 x, __m128 last) noexcept
    {
        return _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (last), 4)), x);
    }

    __m128 input (int t) const noexcept { return _mm_load_ss (in + t); }

    void output (int i, __m128 last) const noexcept { out[i] = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3))); }

    // The second channel's state follows the first.
    static void storeStates (CascadeSection& s, const float* t1, const float* t2, int lane) noexcept
    {
        s.s1[0] = s.s1[1] = t1[lane];
        s.s2[0] = s.s2[1] = t2[lane];
    }
};

// With Ramp, b0..a2 hold each lane's starting coefficients, and the lane's sample i is
// filtered with them plus (i + 1) steps.
template <typename Layout, int R, bool Ramp>
struct Pipeline
{
    static constexpr int groups = 4 / Layout::channels;
    static constexpr int numSections = groups * R;
    static constexpr size_t size = (size_t) R;

    __m128 b0[size], b1[size], b2[size], a1[size], a2[size], s1[size], s2[size], y[size];
    __m128i lag[size];

    struct Steps
    {
        __m128 b0[size], b1[size], b2[size], a1[size], a2[size], lag[size];
    };

    struct NoSteps {};

    std::conditional_t<Ramp, Steps, NoSteps> d;

    // The section a lane of register k holds, and the channel.
    static constexpr int sectionOf (int k, int lane) noexcept { return k + (lane / Layout::channels) * R; }
    static constexpr int channelOf (int lane) noexcept { return lane % Layout::channels; }

    Pipeline (const CascadeSection* sections, const BiquadCoefficients* steps, int used) noexcept
    {
        alignas (16) float tmp[7][4];
        alignas (16) float dt[5][4];

        for (int k = 0; k < R; ++k)
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                const int j = sectionOf (k, lane);
                const int ch = channelOf (lane);

                if (j < used)
                {
                    const auto& s = sections[j];
                    tmp[0][lane] = s.c.b0; tmp[1][lane] = s.c.b1; tmp[2][lane] = s.c.b2;
                    tmp[3][lane] = s.c.a1; tmp[4][lane] = s.c.a2;
                    tmp[5][lane] = s.s1[ch]; tmp[6][lane] = s.s2[ch];

                    if constexpr (Ramp)
                    {
                        const auto& st = steps[j];
                        dt[0][lane] = st.b0; dt[1][lane] = st.b1; dt[2][lane] = st.b2;
                        dt[3][lane] = st.a1; dt[4][lane] = st.a2;
                    }
                }
                else
                {
                    // Padding: an exact identity with a zero state, standing still.
                    tmp[0][lane] = 1.0f;
                    for (int r = 1; r < 7; ++r)
                        tmp[r][lane] = 0.0f;
                    for (int r = 0; r < 5; ++r)
                        dt[r][lane] = 0.0f;
                }
            }

            b0[k] = _mm_load_ps (tmp[0]); b1[k] = _mm_load_ps (tmp[1]); b2[k] = _mm_load_ps (tmp[2]);
            a1[k] = _mm_load_ps (tmp[3]); a2[k] = _mm_load_ps (tmp[4]);
            s1[k] = _mm_load_ps (tmp[5]); s2[k] = _mm_load_ps (tmp[6]);
            y[k] = _mm_setzero_ps();
            lag[k] = _mm_set_epi32 (sectionOf (k, 3), sectionOf (k, 2), sectionOf (k, 1), sectionOf (k, 0));

            if constexpr (Ramp)
            {
                d.b0[k] = _mm_load_ps (dt[0]); d.b1[k] = _mm_load_ps (dt[1]); d.b2[k] = _mm_load_ps (dt[2]);
                d.a1[k] = _mm_load_ps (dt[3]); d.a2[k] = _mm_load_ps (dt[4]);
                d.lag[k] = _mm_set_ps ((float) sectionOf (k, 3), (float) sectionOf (k, 2), (float) sectionOf (k, 1),
                                       (float) sectionOf (k, 0));
            }
        }
    }

    void store (CascadeSection* sections, int used, int n) const noexcept
    {
        alignas (16) float t1[4], t2[4];
        alignas (16) float c[5][4];

        for (int k = 0; k < R; ++k)
        {
            _mm_store_ps (t1, s1[k]);
            _mm_store_ps (t2, s2[k]);

            if constexpr (Ramp)
            {
                const auto count = _mm_set1_ps ((float) n);
                _mm_store_ps (c[0], _mm_add_ps (b0[k], _mm_mul_ps (d.b0[k], count)));
                _mm_store_ps (c[1], _mm_add_ps (b1[k], _mm_mul_ps (d.b1[k], count)));
                _mm_store_ps (c[2], _mm_add_ps (b2[k], _mm_mul_ps (d.b2[k], count)));
                _mm_store_ps (c[3], _mm_add_ps (a1[k], _mm_mul_ps (d.a1[k], count)));
                _mm_store_ps (c[4], _mm_add_ps (a2[k], _mm_mul_ps (d.a2[k], count)));
            }

            for (int lane = 0; lane < 4; lane += Layout::channels)
            {
                const int j = sectionOf (k, lane);

                if (j >= used)
                    continue;

                Layout::storeStates (sections[j], t1, t2, lane);

                // Every channel of a section takes the same steps.
                if constexpr (Ramp)
                    sections[j].c = { c[0][lane], c[1][lane], c[2][lane], c[3][lane], c[4][lane] };
            }
        }
    }

    // One step of every section; with Masked, only the lanes whose section has a
    // sample of this block to work on keep their new state.
    template <bool Masked>
    inline __m128 step (__m128 x, int t, int n) noexcept
    {
        const __m128 in = Layout::feed (x, y[R - 1]);
        const __m128 count = _mm_set1_ps ((float) (t + 1));

        for (int k = R - 1; k >= 0; --k)
            y[k] = stepSection<Ramp, Masked> (*this, k, k == 0 ? in : y[k - 1], count, t, n);

        return y[R - 1];
    }

    void run (const Layout& io, int n) noexcept
    {
        constexpr int latency = numSections - 1;
        const int total = n + latency;

        const auto output = [&] (int t, __m128 last)
        {
            if (t >= latency)
                io.output (t - latency, last);
        };

        int t = 0;
        const int fillEnd = std::min (latency, total);

        for (; t < fillEnd; ++t)
            output (t, step<true> (t < n ? io.input (t) : _mm_setzero_ps(), t, n));

        // Every input is read before the output lands: they may share a buffer.
        for (; t < n; ++t)
            output (t, step<false> (io.input (t), t, n));

        for (; t < total; ++t)
            output (t, step<true> (t < n ? io.input (t) : _mm_setzero_ps(), t, n));
    }
};

// Runs the sections through the smallest pipeline of the layout that holds them all.
template <typename Layout, bool Ramp, int R = 1>
void runPipeline (CascadeSection* sections, const BiquadCoefficients* steps, int used, const Layout& io, int n) noexcept
{
    constexpr int groups = 4 / Layout::channels;

    if constexpr (R * groups < maxCascadeSections)
    {
        if (used > R * groups)
        {
            runPipeline<Layout, Ramp, R + 1> (sections, steps, used, io, n);
            return;
        }
    }

    Pipeline<Layout, R, Ramp> p (sections, steps, used);
    p.run (io, n);
    p.store (sections, used, n);
}
#endif

template <bool Ramp>
void cascadeScalar (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
                    const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const bool sameChannel = in0 == in1;

    for (int ch = 0; ch < (sameChannel ? 1 : 2); ++ch)
    {
        const float* in = ch == 0 ? in0 : in1;
        float* out = ch == 0 ? out0 : out1;

        for (int j = 0; j < numSections; ++j)
        {
            runSectionScalar<Ramp> (sections[j], steps + (Ramp ? j : 0), ch, in, out, numSamples);
            in = out;
        }
    }

    if (sameChannel)
    {
        if (out1 != out0)
            std::memcpy (out1, out0, sizeof (float) * (size_t) numSamples);

        for (int j = 0; j < numSections; ++j)
        {
            sections[j].s1[1] = sections[j].s1[0];
            sections[j].s2[1] = sections[j].s2[0];
        }
    }

    if constexpr (Ramp)
        for (int j = 0; j < numSections; ++j)
            sections[j].c = along (sections[j].c, steps[j], (float) numSamples);
}

template <bool Ramp>
void cascade (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
              const float* in0, const float* in1, float* out0, float* out1, int numSamples) noexcept
{
    numSections = std::clamp (numSections, 0, maxCascadeSections);

    if (numSamples <= 0 || numSections == 0)
    {
        if (numSamples > 0)
        {
            if (out0 != in0) std::memmove (out0, in0, sizeof (float) * (size_t) numSamples);
            if (out1 != in1) std::memmove (out1, in1, sizeof (float) * (size_t) numSamples);
        }
        return;
    }

    if (in0 == in1)
        for (int j = 0; j < numSections; ++j)
        {
            sections[j].s1[1] = sections[j].s1[0];
            sections[j].s2[1] = sections[j].s2[0];
        }

   #if PELMORIA_SSE2_CASCADE
    if (in0 == in1)
    {
        runPipeline<OneChannel, Ramp> (sections, steps, numSections, OneChannel { in0, out0 }, numSamples);

        if (out1 != out0)
            std::memcpy (out1, out0, sizeof (float) * (size_t) numSamples);

        return;
    }

    runPipeline<TwoChannels, Ramp> (sections, steps, numSections, TwoChannels { in0, in1, out0, out1 }, numSamples);
   #else
    cascadeScalar<Ramp> (sections, steps, numSections, in0, in1, out0, out1, numSamples);
   #endif
}
} // namespace

void processCascadeScalar (CascadeSection* sections, int numSections,
                           const float* in0, const float* in1,
                           float* out0, float* out1, int numSamples) noexcept
{
    cascadeScalar<false> (sections, nullptr, numSections, in0, in1, out0, out1, numSamples);
}

void processCascade (CascadeSection* sections, int numSections,
                     const float* in0, const float* in1,
                     float* out0, float* out1, int numSamples) noexcept
{
    cascade<false> (sections, nullptr, numSections, in0, in1, out0, out1, numSamples);
}

void processCascadeRampScalar (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
                               const float* in0, const float* in1,
                               float* out0, float* out1, int numSamples) noexcept
{
    cascadeScalar<true> (sections, steps, numSections, in0, in1, out0, out1, numSamples);
}

void processCascadeRamp (CascadeSection* sections, const BiquadCoefficients* steps, int numSections,
                         const float* in0, const float* in1,
                         float* out0, float* out1, int numSamples) noexcept
{
    cascade<true> (sections, steps, numSections, in0, in1, out0, out1, numSamples);
}
} // namespace pelmoria
