#pragma once
// In-place channel mixing and gain on buffer lists of 32-bit float samples. Each function acts
// only on a float description, allocates nothing, and returns 0.

#include <cstdint>

#include "platform/audio/CoreAudioTypes.h"

int KXAudioConverterDownmixChannels(AudioBufferList* abl, uint32_t destChannel, uint32_t srcChannel, uint32_t frames,
                                    float gain, AudioStreamBasicDescription desc);
int KXAudioConverterDownmixSplitChannels(AudioBufferList* abl, uint32_t destChannel1, uint32_t destChannel2,
                                         uint32_t srcChannel, uint32_t frames, float gain,
                                         AudioStreamBasicDescription desc);
int KXAudioConverterUpmixChannels(AudioBufferList* abl, uint32_t destChannel, uint32_t srcChannel, uint32_t frames,
                                  bool clearDestination, AudioStreamBasicDescription desc);
// Modes: 0 off, 2 mono, 3 stereo, others follow the output's channel count. A stereo result
// always lies in channels 0 and 1 (the channels a stereo output takes).
int KXAudioConverterApplyDownmixToAbl(AudioBufferList* abl, int64_t downmixMode, uint64_t gainSelector, uint32_t frames,
                                      AudioStreamBasicDescription inDesc, AudioStreamBasicDescription outDesc);
int KXAudioConverterApplyUpmixToAbl(AudioBufferList* abl, int64_t downmixMode, int64_t upmixMode, uint64_t reserved,
                                    uint32_t frames, AudioStreamBasicDescription inDesc,
                                    AudioStreamBasicDescription outDesc);
int KXAudioConverterApplyVolumeToAbl(AudioBufferList* abl, uint32_t frames, double startGain, double endGain,
                                     AudioStreamBasicDescription desc);
