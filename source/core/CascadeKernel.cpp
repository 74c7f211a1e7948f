/*
 * Runs a chain of biquad sections over two channels, keeping each section's per-channel state
 * between calls. `processCascade` clamps the section count and copies input straight through when
 * there is nothing to filter. Otherwise it uses an SSE2 pipeline where the target has it, else the
 * scalar path. The pipeline packs sections k and k+H, both channels each, into one vector. Each
 * later section lags the one before by one sample, so every block fills and drains the pipeline
 * with masked steps.
 */
#include "CascadeKernel.h"

#include <algorithm>
#include <cstring>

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
void runSectionScalar (CascadeSection& s, int ch, const float* in, float* out, int n) noexcept
{
    const auto c = s.c;
    auto l1 = s.s1[ch], l2 = s.s2[ch];

    for (int i = 0; i < n; ++i)
    {
        const auto x = in[i];
        // Transposed direct form II: y = b0·x + s1, then s1 = b1·x − a1·y + s2 and s2 = b2·x −
        // a2·y.
        const auto y = c.b0 * x + l1;
        out[i] = y;
        l1 = c.b1 * x - c.a1 * y + l2;
        l2 = c.b2 * x - c.a2 * y;
    }

    // The state is written back so the next block carries on from where this one stopped.
    s.s1[ch] = l1;
    s.s2[ch] = l2;
}

#if PELMORIA_SSE2_CASCADE

// Lane layout of every vector: [section k ch0, section k ch1, section k+H ch0, section k+H ch1].
template <int H>
struct Pipeline
{
    // Holds 2H sections; an odd section count leaves one padding lane pair as an identity.
    static constexpr int numSections = 2 * H;

    static constexpr size_t size = (size_t) H;

    __m128 b0[size], b1[size], b2[size], a1[size], a2[size], s1[size], s2[size], y[size];
    __m128i lag[size];

    Pipeline (const CascadeSection* sections, int used) noexcept
    {
        alignas (16) float tmp[7][4];

        for (int k = 0; k < H; ++k)
        {
            const auto lane = [&] (int half, int ch)
            {
                const int j = k + half * H;
                const int slot = half * 2 + ch;

                if (j < used)
                {
                    const auto& s = sections[j];
                    tmp[0][slot] = s.c.b0; tmp[1][slot] = s.c.b1; tmp[2][slot] = s.c.b2;
                    tmp[3][slot] = s.c.a1; tmp[4][slot] = s.c.a2;
                    tmp[5][slot] = s.s1[ch]; tmp[6][slot] = s.s2[ch];
                }
                else
                {
                    // Padding: an exact identity with a zero state.
                    tmp[0][slot] = 1.0f;
                    for (int r = 1; r < 7; ++r)
                        tmp[r][slot] = 0.0f;
                }
            };

            lane (0, 0); lane (0, 1); lane (1, 0); lane (1, 1);

            b0[k] = _mm_load_ps (tmp[0]); b1[k] = _mm_load_ps (tmp[1]); b2[k] = _mm_load_ps (tmp[2]);
            a1[k] = _mm_load_ps (tmp[3]); a2[k] = _mm_load_ps (tmp[4]);
            s1[k] = _mm_load_ps (tmp[5]); s2[k] = _mm_load_ps (tmp[6]);
            y[k] = _mm_setzero_ps();
            // `_mm_set_epi32` takes its lanes highest first, so lanes 0–1 lag by k samples and
            // lanes 2–3 by k+H.
            lag[k] = _mm_set_epi32 (k + H, k + H, k, k);
        }
    }

    void store (CascadeSection* sections, int used) const noexcept
    {
        alignas (16) float t1[4], t2[4];

        for (int k = 0; k < H; ++k)
        {
            _mm_store_ps (t1, s1[k]);
            _mm_store_ps (t2, s2[k]);

            for (int half = 0; half < 2; ++half)
            {
                const int j = k + half * H;

                if (j < used)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        sections[j].s1[ch] = t1[half * 2 + ch];
                        sections[j].s2[ch] = t2[half * 2 + ch];
                    }
            }
        }
    }

    // One step of every section; with Masked, only the lanes whose section has a
    // sample of this block to work on keep their new state.
    template <bool Masked>
    inline __m128 step (__m128 x, int t, int n) noexcept
    {
        // Section H takes section H-1's output of the previous step.
        const __m128 in = _mm_movelh_ps (x, y[H - 1]);

        // Going from k = H−1 down lets each section read y[k−1] from the previous step before it
        // is overwritten. Each section therefore runs one sample behind the one before. Lanes 2–3
        // of `in` carry section H−1's last output into section H.
        for (int k = H - 1; k >= 0; --k)
        {
            const __m128 v = k == 0 ? in : y[k - 1];
            const __m128 out = _mm_add_ps (_mm_mul_ps (b0[k], v), s1[k]);
            const __m128 n1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[k], v), _mm_mul_ps (a1[k], out)), s2[k]);
            const __m128 n2 = _mm_sub_ps (_mm_mul_ps (b2[k], v), _mm_mul_ps (a2[k], out));

            if constexpr (Masked)
            {
                // d is the sample index this lane works on at step t; the lane keeps its new state
                // only while 0 ≤ d < n. With H = 2 and n = 4, section 0 updates at t = 0..3 and
                // section 3 at t = 3..6.
                const __m128i d = _mm_sub_epi32 (_mm_set1_epi32 (t), lag[k]);
                const __m128i active = _mm_and_si128 (_mm_cmpgt_epi32 (d, _mm_set1_epi32 (-1)),
                                        _mm_cmplt_epi32 (d, _mm_set1_epi32 (n)));
                const __m128 m = _mm_castsi128_ps (active);
                s1[k] = _mm_or_ps (_mm_and_ps (m, n1), _mm_andnot_ps (m, s1[k]));
                s2[k] = _mm_or_ps (_mm_and_ps (m, n2), _mm_andnot_ps (m, s2[k]));
            }
            else
            {
                s1[k] = n1;
                s2[k] = n2;
            }

            y[k] = out;
        }

        // The upper half holds the last section's output, which belongs to sample t − (2H − 1).
        return y[H - 1];
    }

    void run (const float* in0, const float* in1, float* out0, float* out1, int n) noexcept
    {
        // Sample t leaves the last section at step t + 2H − 1, so a block takes n + latency steps.
        constexpr int latency = numSections - 1;
        const int total = n + latency;

        const auto input = [&] (int t)
        {
            // Past the block's end the input is zero; section 0's lanes are masked there anyway.
            return t < n ? _mm_unpacklo_ps (_mm_load_ss (in0 + t), _mm_load_ss (in1 + t))
                         : _mm_setzero_ps();
        };

        const auto output = [&] (int t, __m128 last)
        {
            if (t >= latency)
            {
                // Moves lanes 2–3 (the last section's ch0 and ch1) down; lane 0 goes to `out0`,
                // and the shuffle brings lane 1 to `out1`.
                const auto hi = _mm_movehl_ps (last, last);
                out0[t - latency] = _mm_cvtss_f32 (hi);
                out1[t - latency] = _mm_cvtss_f32 (_mm_shuffle_ps (hi, hi, 1));
            }
        };

        int t = 0;
        // The min covers blocks shorter than the latency: with H = 12 (latency 23) and n = 5,
        // steps 0–22 run here, the middle loop is skipped, and steps 23–27 run in the tail.
        const int fillEnd = std::min (latency, total);

        for (; t < fillEnd; ++t)
            output (t, step<true> (input (t), t, n));

        // For latency ≤ t < n every lane's d lies in [0, n), so no mask is needed.
        for (; t < n; ++t)
        {
            // Read both inputs before the output lands: they may share a buffer.
            const auto x = _mm_unpacklo_ps (_mm_load_ss (in0 + t), _mm_load_ss (in1 + t));
            output (t, step<false> (x, t, n));
        }

        for (; t < total; ++t)
            output (t, step<true> (input (t), t, n));
    }
};

template <int H>
void runPipeline (CascadeSection* sections, int used, const float* in0, const float* in1,
                  float* out0, float* out1, int n) noexcept
{
    // State goes into the vectors, the block runs, and the state is stored back; padding lanes are
    // dropped.
    Pipeline<H> p (sections, used);
    p.run (in0, in1, out0, out1, n);
    p.store (sections, used);
}
#endif
} // namespace

void processCascadeScalar (CascadeSection* sections, int numSections,
                           const float* in0, const float* in1,
                           float* out0, float* out1, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // With one shared input only channel 0 is filtered; its output and state are then copied to
    // channel 1.
    const bool sameChannel = in0 == in1;

    for (int ch = 0; ch < (sameChannel ? 1 : 2); ++ch)
    {
        const float* in = ch == 0 ? in0 : in1;
        float* out = ch == 0 ? out0 : out1;

        for (int j = 0; j < numSections; ++j)
        {
            // After the first section `in` is `out`, so the remaining sections filter `out` in
            // place.
            runSectionScalar (sections[j], ch, in, out, numSamples);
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
}

void processCascade (CascadeSection* sections, int numSections,
                     const float* in0, const float* in1,
                     float* out0, float* out1, int numSamples) noexcept
{
    numSections = std::clamp (numSections, 0, maxCascadeSections);

    // With nothing to filter, input is copied to output; `memmove` allows overlapping buffers.
    if (numSamples <= 0 || numSections == 0)
    {
        if (numSamples > 0)
        {
            if (out0 != in0) std::memmove (out0, in0, sizeof (float) * (size_t) numSamples);
            if (out1 != in1) std::memmove (out1, in1, sizeof (float) * (size_t) numSamples);
        }
        return;
    }

    // With one shared input, channel 1 starts from channel 0's state, so both lanes give identical
    // outputs.
    if (in0 == in1)
        for (int j = 0; j < numSections; ++j)
        {
            sections[j].s1[1] = sections[j].s1[0];
            sections[j].s2[1] = sections[j].s2[0];
        }

   #if PELMORIA_SSE2_CASCADE
    // H is the section count rounded up over two: 5 sections give H = 3, with the sixth slot an
    // identity. Cases 1–11 pick H exactly; any larger count uses H = 12.
    switch ((numSections + 1) / 2)
    {
        case 1:  runPipeline<1>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 2:  runPipeline<2>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 3:  runPipeline<3>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 4:  runPipeline<4>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 5:  runPipeline<5>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 6:  runPipeline<6>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 7:  runPipeline<7>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 8:  runPipeline<8>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 9:  runPipeline<9>  (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 10: runPipeline<10> (sections, numSections, in0, in1, out0, out1, numSamples); return;
        case 11: runPipeline<11> (sections, numSections, in0, in1, out0, out1, numSamples); return;
        default: runPipeline<12> (sections, numSections, in0, in1, out0, out1, numSamples); return;
    }
   #else
    processCascadeScalar (sections, numSections, in0, in1, out0, out1, numSamples);
   #endif
}
} // namespace pelmoria
