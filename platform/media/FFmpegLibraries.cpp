// FFmpeg's libraries, loaded when a movie or sound file is first opened rather than with the
// binary: with their codecs' own libraries they are more than half of what the loader would
// otherwise map and relocate at every launch. Each FFmpeg function the layers call is defined
// here under its own name and forwards to the library's, looked up on its first call; the
// compiler checks every definition against FFmpeg's own declaration.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/foundation/Log.h"

namespace {
// The values index both the handle array and the table of file names in handle(), so their order
// must match the table's rows. kLibraryCount stays last because it sizes both arrays and bounds
// the loading loop. A library added here needs its row at the same position: a row left out would
// be filled with a null name, from which no std::string can be built.
enum Library { kUtil, kCodec, kFormat, kScale, kLibraryCount };

// Loads all four libraries on the first call and afterwards only returns the stored handle. The
// result is null when that library failed to load, and the attempt is not repeated, since the
// call_once has then completed. Nothing here closes a handle, so the function pointers the
// forwarders keep stay valid while the process runs.
void* handle(Library library) {
    // Written only inside the call_once below. Returning from call_once makes those writes visible
    // to the calling thread, so the read at the end needs no lock.
    static void* handles[kLibraryCount] = {};
    static std::once_flag once;
    // A thread that arrives while another is loading waits here until all four have been tried, so
    // it can't see a half-filled array.
    std::call_once(once, [] {
        // The major number comes from the headers this was compiled with, because the layouts of
        // structs such as AVFrame and AVCodecContext, whose fields callers access directly, hold
        // only within one major version. With a header major of N the first row gives
        // "libavutil.so.N", never the unversioned name, which could lead to another major.
        const std::pair<const char*, int> files[kLibraryCount] = {{"libavutil.so.", LIBAVUTIL_VERSION_MAJOR},
                                                                  {"libavcodec.so.", LIBAVCODEC_VERSION_MAJOR},
                                                                  {"libavformat.so.", LIBAVFORMAT_VERSION_MAJOR},
                                                                  {"libswscale.so.", LIBSWSCALE_VERSION_MAJOR}};
        // A failure leaves a null handle and the loop goes on, so a missing libswscale stops the
        // program only when a scaling function is first called.
        for (int i = 0; i < kLibraryCount; ++i) {
            const std::string file = files[i].first + std::to_string(files[i].second);
            // RTLD_NOW binds the library's undefined functions during the load, so one that can't
            // be satisfied shows up here as a null handle and not in the middle of decoding.
            // RTLD_LOCAL keeps the library's names out of the scope used by objects loaded later;
            // resolve() doesn't need them there, because it searches by handle. A name without a
            // slash makes dlopen use the loader's search path.
            handles[i] = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            // The reason has to be read now: dlerror() describes the latest failure, and the next
            // dlopen in the loop could replace it.
            if (!handles[i]) KXLog("\t\terr: could not load %s: %s", file.c_str(), dlerror());
        }
    });
    return handles[library];
}

// The library's function; a build whose FFmpeg is missing cannot go on, as it could not start
// when the libraries were linked.
void* resolve(Library library, const char* name) {
    void* lib = handle(library);
    // dlsym must not be given a null handle: glibc reads that as RTLD_DEFAULT and searches the
    // global scope, where it could find the forwarder of the same name defined below. That
    // forwarder would then call itself without end.
    void* fn = lib ? dlsym(lib, name) : nullptr;
    // Covers both a library that did not load and one that loaded without this function.
    if (!fn) {
        // stderr is unbuffered, so the message is out before abort(), which need not flush
        // streams.
        std::fprintf(stderr, "FFmpeg function %s is not available\n", name);
        std::abort();
    }
    // Never null, which the forwarders rely on: they call it without a check.
    return fn;
}
}  // namespace

// Defines one forwarder. `params` and `args` carry their own parentheses, so the commas inside
// them don't split the macro's arguments. The static is initialised once, even when threads race
// to the first call; later calls cost a check and an indirect call. For av_frame_make_writable,
// resolve() receives kUtil and "av_frame_make_writable", and the pointer is cast to the type in
// FFmpeg's header. `return real args` also compiles for void functions. A wrong library, such as
// kUtil for a codec function, compiles too, but aborts on the first call.
#define JEXO_FFMPEG(library, ret, name, params, args)                                        \
    ret name params {                                                                        \
        static const auto real = reinterpret_cast<decltype(&name)>(resolve(library, #name)); \
        return real args;                                                                    \
    }

// clang-format off
JEXO_FFMPEG(kUtil, AVBufferRef*, av_buffer_ref, (const AVBufferRef* buf), (buf))
JEXO_FFMPEG(kUtil, void, av_buffer_unref, (AVBufferRef** buf), (buf))
JEXO_FFMPEG(kUtil, void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))
JEXO_FFMPEG(kUtil, AVDictionaryEntry*, av_dict_get,
            (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags), (m, key, prev, flags))
JEXO_FFMPEG(kUtil, AVFrame*, av_frame_alloc, (void), ())
JEXO_FFMPEG(kUtil, void, av_frame_free, (AVFrame** frame), (frame))
JEXO_FFMPEG(kUtil, void, av_frame_move_ref, (AVFrame* dst, AVFrame* src), (dst, src))
JEXO_FFMPEG(kUtil, void, av_frame_unref, (AVFrame* frame), (frame))
JEXO_FFMPEG(kUtil, int, av_get_bytes_per_sample, (enum AVSampleFormat format), (format))
JEXO_FFMPEG(kUtil, enum AVSampleFormat, av_get_packed_sample_fmt, (enum AVSampleFormat format), (format))
JEXO_FFMPEG(kUtil, void, av_log_set_level, (int level), (level))
JEXO_FFMPEG(kUtil, void*, av_mallocz, (size_t size), (size))
JEXO_FFMPEG(kUtil, void, av_max_alloc, (size_t max), (max))
JEXO_FFMPEG(kUtil, int, av_sample_fmt_is_planar, (enum AVSampleFormat format), (format))
JEXO_FFMPEG(kUtil, int, av_strerror, (int errnum, char* errbuf, size_t size), (errnum, errbuf, size))
JEXO_FFMPEG(kCodec, int, av_new_packet, (AVPacket* packet, int size), (packet, size))
JEXO_FFMPEG(kCodec, AVPacket*, av_packet_alloc, (void), ())
JEXO_FFMPEG(kCodec, void, av_packet_free, (AVPacket** packet), (packet))
JEXO_FFMPEG(kCodec, void, av_packet_unref, (AVPacket* packet), (packet))
JEXO_FFMPEG(kCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
JEXO_FFMPEG(kCodec, const AVCodecDescriptor*, avcodec_descriptor_get, (enum AVCodecID id), (id))
JEXO_FFMPEG(kCodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
JEXO_FFMPEG(kCodec, const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
JEXO_FFMPEG(kCodec, void, avcodec_flush_buffers, (AVCodecContext* context), (context))
JEXO_FFMPEG(kCodec, void, avcodec_free_context, (AVCodecContext** context), (context))
JEXO_FFMPEG(kCodec, const char*, avcodec_get_name, (enum AVCodecID id), (id))
JEXO_FFMPEG(kCodec, int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
            (context, codec, options))
JEXO_FFMPEG(kCodec, AVCodecParameters*, avcodec_parameters_alloc, (void), ())
JEXO_FFMPEG(kCodec, int, avcodec_parameters_copy, (AVCodecParameters * to, const AVCodecParameters* from), (to, from))
JEXO_FFMPEG(kCodec, void, avcodec_parameters_free, (AVCodecParameters * *parameters), (parameters))
JEXO_FFMPEG(kCodec, int, avcodec_parameters_to_context, (AVCodecContext* codec, const AVCodecParameters* par),
            (codec, par))
JEXO_FFMPEG(kCodec, int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))
JEXO_FFMPEG(kCodec, int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet), (context, packet))
JEXO_FFMPEG(kFormat, int, av_find_best_stream,
            (AVFormatContext* ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags),
            (ic, type, wanted, related, decoder, flags))
JEXO_FFMPEG(kFormat, int, av_read_frame, (AVFormatContext* s, AVPacket* packet), (s, packet))
JEXO_FFMPEG(kFormat, int, av_seek_frame, (AVFormatContext* s, int stream, int64_t timestamp, int flags),
            (s, stream, timestamp, flags))
JEXO_FFMPEG(kFormat, const AVInputFormat*, av_find_input_format, (const char* short_name), (short_name))
JEXO_FFMPEG(kFormat, void, avformat_close_input, (AVFormatContext** s), (s))
JEXO_FFMPEG(kFormat, int, avformat_find_stream_info, (AVFormatContext* ic, AVDictionary** options), (ic, options))
JEXO_FFMPEG(kFormat, int, avformat_open_input,
            (AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options),
            (ps, url, fmt, options))
JEXO_FFMPEG(kFormat, int, avio_feof, (AVIOContext* s), (s))
JEXO_FFMPEG(kScale, void, sws_freeContext, (struct SwsContext* context), (context))
JEXO_FFMPEG(kScale, struct SwsContext*, sws_getCachedContext,
            (struct SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
             enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
            (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
JEXO_FFMPEG(kScale, struct SwsContext*, sws_getContext,
            (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat,
             int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
            (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
JEXO_FFMPEG(kScale, int, sws_scale,
            (struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
             int srcSliceH, uint8_t* const dst[], const int dstStride[]),
            (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
JEXO_FFMPEG(kUtil, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat pix_fmt), (pix_fmt))
JEXO_FFMPEG(kUtil, int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags),
            (pm, key, value, flags))
JEXO_FFMPEG(kUtil, void, av_dict_free, (AVDictionary** m), (m))
JEXO_FFMPEG(kUtil, int, av_frame_get_buffer, (AVFrame* frame, int align), (frame, align))
JEXO_FFMPEG(kUtil, int, av_frame_make_writable, (AVFrame* frame), (frame))
JEXO_FFMPEG(kUtil, int, av_opt_set, (void* obj, const char* name, const char* val, int flags), (obj, name, val, flags))
JEXO_FFMPEG(kUtil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
JEXO_FFMPEG(kCodec, void, av_packet_rescale_ts, (AVPacket* packet, AVRational src, AVRational dst), (packet, src, dst))
JEXO_FFMPEG(kCodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
JEXO_FFMPEG(kCodec, int, avcodec_parameters_from_context, (AVCodecParameters* par, const AVCodecContext* codec),
            (par, codec))
JEXO_FFMPEG(kCodec, int, avcodec_receive_packet, (AVCodecContext* context, AVPacket* packet), (context, packet))
JEXO_FFMPEG(kCodec, int, avcodec_send_frame, (AVCodecContext* context, const AVFrame* frame), (context, frame))
JEXO_FFMPEG(kFormat, int, av_interleaved_write_frame, (AVFormatContext* s, AVPacket* packet), (s, packet))
JEXO_FFMPEG(kFormat, int, av_write_trailer, (AVFormatContext* s), (s))
JEXO_FFMPEG(kFormat, int, avformat_alloc_output_context2,
            (AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format, const char* filename),
            (ctx, oformat, format, filename))
JEXO_FFMPEG(kFormat, void, avformat_free_context, (AVFormatContext* s), (s))
JEXO_FFMPEG(kFormat, AVStream*, avformat_new_stream, (AVFormatContext* s, const AVCodec* c), (s, c))
JEXO_FFMPEG(kFormat, int, avformat_write_header, (AVFormatContext* s, AVDictionary** options), (s, options))
JEXO_FFMPEG(kFormat, int, avio_closep, (AVIOContext** s), (s))
JEXO_FFMPEG(kFormat, AVIOContext*, avio_alloc_context,
            (unsigned char* buffer, int size, int writeFlag, void* opaque, int (*read)(void*, uint8_t*, int),
             int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),
            (buffer, size, writeFlag, opaque, read, write, seek))
JEXO_FFMPEG(kFormat, void, avio_context_free, (AVIOContext** s), (s))
JEXO_FFMPEG(kFormat, void, avio_flush, (AVIOContext* s), (s))
JEXO_FFMPEG(kFormat, int, av_write_frame, (AVFormatContext* s, AVPacket* packet), (s, packet))
JEXO_FFMPEG(kUtil, void*, av_malloc, (size_t size), (size))
JEXO_FFMPEG(kUtil, void, av_freep, (void* pointer), (pointer))
JEXO_FFMPEG(kFormat, int, avio_open, (AVIOContext** s, const char* url, int flags), (s, url, flags))
// clang-format on
