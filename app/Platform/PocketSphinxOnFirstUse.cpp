// pocketsphinx, opened at the first transcription rather than linked: it and
// what it brings (sphinxbase, BLAS, LAPACK and the Fortran runtime) would be
// mapped and relocated at every start, before the first window. These are the
// functions the decoder calls, each forwarding to the library's own; hidden, so
// that neither the library nor the loaded plugins ever bind to them. Where the
// library cannot be opened no configuration is made, and the decoder says it
// refused the model settings.
#include "Core/TandrelLog.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/err.h>

#include <array>
#include <cstdarg>
#include <dlfcn.h>

#define TANDREL_HIDDEN __attribute__((visibility("hidden")))

namespace {

void *library()
{
    static void *const handle = [] {
        // sphinxbase comes with it; a handle's lookups search what it brought too.
        void *opened = ::dlopen("libpocketsphinx.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            TandrelLog::line(QStringLiteral("pocketsphinx could not be loaded: %1")
                                 .arg(QString::fromLocal8Bit(::dlerror())));
        return opened;
    }();
    return handle;
}

template <typename Function> Function *resolved(const char *name)
{
    void *handle = library();
    return handle ? reinterpret_cast<Function *>(::dlsym(handle, name)) : nullptr;
}

} // namespace

#define TANDREL_FORWARD(result, name, failed, parameters, arguments)                                         \
    extern "C" TANDREL_HIDDEN result name parameters                                                         \
    {                                                                                                        \
        static auto *const function = resolved<result parameters>(#name);                                    \
        return function ? function arguments : failed;                                                       \
    }

TANDREL_FORWARD(arg_t const *, ps_args, nullptr, (void), ())
TANDREL_FORWARD(ps_decoder_t *, ps_init, nullptr, (cmd_ln_t * config), (config))
TANDREL_FORWARD(int, ps_free, 0, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(int, ps_start_utt, -1, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(int, ps_end_utt, -1, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(int, ps_process_raw, -1,
    (ps_decoder_t * ps, int16 const *data, size_t samples, int noSearch, int fullUtterance),
    (ps, data, samples, noSearch, fullUtterance))
TANDREL_FORWARD(char const *, ps_get_hyp, nullptr, (ps_decoder_t * ps, int32 *score), (ps, score))
TANDREL_FORWARD(uint8, ps_get_in_speech, 0, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(const char *, ps_get_search, nullptr, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(int, ps_set_search, -1, (ps_decoder_t * ps, const char *name), (ps, name))
TANDREL_FORWARD(int, ps_set_keyphrase, -1, (ps_decoder_t * ps, const char *name, const char *keyphrase),
    (ps, name, keyphrase))
TANDREL_FORWARD(ps_seg_t *, ps_seg_iter, nullptr, (ps_decoder_t * ps), (ps))
TANDREL_FORWARD(ps_seg_t *, ps_seg_next, nullptr, (ps_seg_t * seg), (seg))
TANDREL_FORWARD(char const *, ps_seg_word, nullptr, (ps_seg_t * seg), (seg))
TANDREL_FORWARD(int, cmd_ln_free_r, 0, (cmd_ln_t * config), (config))
TANDREL_FORWARD(long, cmd_ln_int_r, 0, (cmd_ln_t * config, char const *name), (config, name))

extern "C" TANDREL_HIDDEN void ps_seg_frames(ps_seg_t *seg, int *start, int *end)
{
    static auto *const function = resolved<void(ps_seg_t *, int *, int *)>("ps_seg_frames");
    if (function)
        function(seg, start, end);
}

extern "C" TANDREL_HIDDEN void err_set_logfp(FILE *stream)
{
    static auto *const function = resolved<void(FILE *)>("err_set_logfp");
    if (function)
        function(stream);
}

// Variadic: the name and value pairs are gathered here and handed on to the
// library's own, which copies them, followed by nothing (it reads up to the first).
extern "C" TANDREL_HIDDEN cmd_ln_t *cmd_ln_init(cmd_ln_t *config, arg_t const *definitions, int32 strict, ...)
{
    static auto *const init = resolved<cmd_ln_t *(cmd_ln_t *, arg_t const *, int32, ...)>("cmd_ln_init");
    if (!init)
        return nullptr;
    constexpr size_t most = 16;
    std::array<const char *, most + 1> pairs {};
    size_t count = 0;
    va_list list;
    va_start(list, strict);
    for (const char *argument = va_arg(list, const char *); argument; argument = va_arg(list, const char *)) {
        if (count == most) {
            va_end(list);
            return nullptr;
        }
        pairs[count++] = argument;
    }
    va_end(list);
    return init(config, definitions, strict, pairs[0], pairs[1], pairs[2], pairs[3], pairs[4], pairs[5],
        pairs[6], pairs[7], pairs[8], pairs[9], pairs[10], pairs[11], pairs[12], pairs[13], pairs[14],
        pairs[15], pairs[16]);
}
