#pragma once

#include <QByteArrayView>

#include <cmark-gfm.h>

#include <functional>
#include <initializer_list>
#include <memory>

// A Markdown text parsed by cmark-gfm, with the GitHub extensions a reader
// names, and a walk over its nodes in document order.
namespace MarkdownDocument {

struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
using Root = std::unique_ptr<cmark_node, NodeDeleter>;

// Extensions not known to the library are left out; null only when the
// parser could not be made.
Root parse(QByteArrayView utf8Text, std::initializer_list<const char *> extensionNames);

// Each node once on entering it and, for nodes that hold others, once on leaving.
void walk(cmark_node *root, const std::function<void(cmark_node *, cmark_event_type)> &visit);

} // namespace MarkdownDocument
