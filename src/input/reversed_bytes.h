// Bytes copied in reverse order, as the push-back stack holds them (the
// first byte to come back on top), whole blocks at a time.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mrxt {

#if defined(__SSE2__)

// The 16 bytes in reverse order: the four words, then the two halves of each
// word, then the two bytes of each half swapped.
[[gnu::always_inline]] inline __m128i reversedSixteen(__m128i v) {
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

#endif

// to[i] = from[n - 1 - i] for i in [0, n), sixteen or eight bytes at a time;
// the two do not overlap.
inline void copyReversed(uint8_t* to, const uint8_t* from, int32_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        auto reverseSixteen = [&](int32_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - at - 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), reversedSixteen(v));
        };
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) reverseSixteen(i);
        // The last sixteen overlap those before them with the same bytes.
        if (i < n) reverseSixteen(n - 16);
        return;
    }
#endif
    auto reverseEight = [&](int32_t at) {
        uint64_t w;
        std::memcpy(&w, from + n - at - 8, sizeof w);
        w = __builtin_bswap64(w);
        std::memcpy(to + at, &w, sizeof w);
    };
    if (n < 8) {
        for (int32_t i = 0; i < n; ++i) to[i] = from[n - 1 - i];
        return;
    }
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) reverseEight(i);
    // The last eight overlap those before them with the same bytes.
    if (i < n) reverseEight(n - 8);
}

}  // namespace mrxt
