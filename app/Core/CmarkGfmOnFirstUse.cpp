// cmark-gfm and its extensions, opened at their first use rather than linked:
// only a document being written or a skill being scanned parses Markdown, and
// mapping and relocating both libraries cost every start before its first
// window. These are the functions Tandrel calls, each forwarding to the
// library's own; hidden, so that neither the libraries nor the loaded plugins
// ever bind to them. Where a library cannot be opened, no parser is made and
// a document reads as holding nothing.
#include "Core/LibraryOnFirstUse.h"

// The headers' own declarations would make these exported; here they are defined hidden.
#define CMARK_GFM_STATIC_DEFINE
#define CMARK_GFM_EXTENSIONS_STATIC_DEFINE
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace {

// The extensions' library brings the parser's own as its dependency: one
// handle serves both.
void *library()
{
    static void *const handle = LibraryOnFirstUse::open("libcmark-gfm-extensions.so.0.29.0.gfm.6");
    return handle;
}

} // namespace

TANDREL_FORWARD(void, cmark_gfm_core_extensions_ensure_registered, void(), (void), ())
TANDREL_FORWARD(cmark_syntax_extension *, cmark_find_syntax_extension, nullptr, (const char *name), (name))
TANDREL_FORWARD(cmark_parser *, cmark_parser_new, nullptr, (int options), (options))
TANDREL_FORWARD(void, cmark_parser_free, void(), (cmark_parser * parser), (parser))
TANDREL_FORWARD(int, cmark_parser_attach_syntax_extension, 0,
    (cmark_parser * parser, cmark_syntax_extension *extension), (parser, extension))
TANDREL_FORWARD(void, cmark_parser_feed, void(), (cmark_parser * parser, const char *buffer, size_t length),
    (parser, buffer, length))
TANDREL_FORWARD(cmark_node *, cmark_parser_finish, nullptr, (cmark_parser * parser), (parser))
TANDREL_FORWARD(void, cmark_node_free, void(), (cmark_node * node), (node))
TANDREL_FORWARD(cmark_iter *, cmark_iter_new, nullptr, (cmark_node * root), (root))
TANDREL_FORWARD(void, cmark_iter_free, void(), (cmark_iter * iterator), (iterator))
TANDREL_FORWARD(cmark_event_type, cmark_iter_next, CMARK_EVENT_DONE, (cmark_iter * iterator), (iterator))
TANDREL_FORWARD(cmark_node *, cmark_iter_get_node, nullptr, (cmark_iter * iterator), (iterator))
TANDREL_FORWARD(cmark_node_type, cmark_node_get_type, CMARK_NODE_NONE, (cmark_node * node), (node))
TANDREL_FORWARD(const char *, cmark_node_get_type_string, nullptr, (cmark_node * node), (node))
TANDREL_FORWARD(const char *, cmark_node_get_literal, nullptr, (cmark_node * node), (node))
TANDREL_FORWARD(const char *, cmark_node_get_fence_info, nullptr, (cmark_node * node), (node))
TANDREL_FORWARD(int, cmark_node_get_fenced, 0, (cmark_node * node, int *length, int *offset, char *character),
    (node, length, offset, character))
TANDREL_FORWARD(int, cmark_node_get_start_line, 0, (cmark_node * node), (node))
