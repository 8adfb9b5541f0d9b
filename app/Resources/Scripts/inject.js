// Tandrel's page script for the in-app web companion. It runs in an isolated
// script world: the page's own scripts see neither this control object nor
// the channel to Tandrel.
(function () {
    'use strict';
    if (window.__tandrel_control)
        return;

    // document.open() erases every listener of the window and the document
    // (this world's too), while this script, its observers and its timers
    // stay. Every listener this script adds to either is kept here and put
    // back whenever the document is found replaced (see documentReplaced).
    var addListener = EventTarget.prototype.addEventListener;
    var kept = [];
    [window, document].forEach(function (target) {
        target.addEventListener = function (type, listener, options) {
            kept.push({ target: target, type: type, listener: listener, options: options });
            return addListener.call(target, type, listener, options);
        };
    });
    function putListenersBack() {
        kept.forEach(function (entry) { addListener.call(entry.target, entry.type, entry.listener, entry.options); });
    }
    // A listener of an event only this script names: heard while the
    // listeners stand.
    var aliveWord = 'tandrel-alive-' + Math.random().toString(36).slice(2);
    var heardAlive = 0;
    window.addEventListener(aliveWord, function () { heardAlive |= 1; }, true);
    document.addEventListener(aliveWord, function () { heardAlive |= 2; }, true);
    function listenersStand() {
        heardAlive = 0;
        try {
            window.dispatchEvent(new Event(aliveWord));
            document.dispatchEvent(new Event(aliveWord));
        } catch (error) {
            return false;
        }
        return heardAlive === 3;
    }

    // Reports go to the "tandrel" object on the web channel. Only the top frame
    // has a channel transport; a sub-frame's reports are dropped.
    var queue = [];
    var bridge = null;
    var hasTransport = window === window.top && typeof qt !== 'undefined' && qt && qt.webChannelTransport;
    var transport = null;
    // The channel over the transport the engine gives this world now: a
    // document replaced by document.open() may be given a new one.
    function connect() {
        var now = null;
        try {
            now = typeof qt !== 'undefined' && qt ? qt.webChannelTransport : null;
        } catch (error) {
        }
        if (!hasTransport || !now || now === transport)
            return;
        transport = now;
        bridge = null;
        new QWebChannel(now, function (channel) {
            if (transport !== now)
                return;
            bridge = channel.objects.tandrel;
            queue.forEach(function (body) { bridge.postMessage(body); });
            queue = [];
        });
    }
    function post(kind, payload) {
        if (!hasTransport)
            return;
        connect();
        var body = { kind: kind, payload: payload || {} };
        if (bridge)
            bridge.postMessage(body);
        else
            queue.push(body);
    }
    connect();

    function clip(text, limit) {
        text = text == null ? '' : String(text);
        return text.length > limit ? text.slice(0, limit) : text;
    }

    function selectorOf(element) {
        var parts = [];
        for (var node = element; node && node.nodeType === 1 && parts.length < 6; node = node.parentElement) {
            var part = node.tagName.toLowerCase();
            if (node.id) {
                parts.unshift(part + '#' + CSS.escape(node.id));
                break;
            }
            if (node.classList.length)
                part += '.' + Array.prototype.slice.call(node.classList, 0, 2).map(CSS.escape).join('.');
            parts.unshift(part);
        }
        return parts.join(' > ');
    }

    // A field drawn as discs (`-webkit-text-security` other than none, from
    // any style sheet or inherited) is as secret as a password field: the
    // pin's copy says so in its style attribute, which Tandrel's redaction
    // reads. Past this many elements, the whole copy says so.
    var textSecurityReadLimit = 20000;
    function textSecured(element) {
        try {
            var value = getComputedStyle(element).getPropertyValue('-webkit-text-security');
            return !!value && value.trim() !== 'none';
        } catch (error) {
            return true;
        }
    }
    // The engine drops a rule it cannot parse (a selector or at-rule it does
    // not know: `:has()`, `@container`, `@scope`, nesting), where a newer
    // browser may draw any element's text as discs by it; its computed style
    // never says so. Each rule of a sheet's text that may draw discs is
    // parsed alone in a scratch sheet: one the engine drops, or keeps without
    // a declaration that may, makes the whole document unsure. So does a
    // sheet whose text cannot be shown to be the bytes the engine parsed.
    var discLike = /text-security|\b(disc|circle|square)\b|(^|[;{\s])content\s*:/i;
    var fontNamed = /(^|[;{\s])font(-family)?\s*:/i;
    function cssUnescaped(text) {
        return String(text).replace(/\\([0-9a-fA-F]{1,6})[ \t\n\r\f]?|\\([\s\S])/g, function (whole, hex, other) {
            if (!hex)
                return other;
            var code = parseInt(hex, 16);
            return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : '\ufffd';
        });
    }
    // A font of the page's own may draw every glyph as a disc.
    function mayDrawDiscs(text) {
        var plain = cssUnescaped(text);
        if (discLike.test(plain))
            return true;
        if (!fontNamed.test(plain))
            return false;
        try {
            return document.fonts.size > 0;
        } catch (error) {
            return true;
        }
    }
    // The text without its comments (strings kept whole).
    function uncommented(text) {
        return String(text).replace(/("(?:[^"\\\n]|\\[\s\S])*"?|'(?:[^'\\\n]|\\[\s\S])*'?)|\/\*[\s\S]*?(?:\*\/|$)/g,
            function (whole, string) { return string || ' '; });
    }
    // One level of a sheet's text split as the engine's tokenizer splits it:
    // {prelude, body} with body null for a statement (a declaration, in a
    // rule's body). Blocks left open end with the text.
    function splitLevel(text, declarations) {
        var items = [];
        var closers = { '(': ')', '[': ']', '{': '}' };
        var stack = [];
        var start = 0;
        var bodyAt = -1;
        var quote = null;
        for (var i = 0; i < text.length; ++i) {
            var c = text[i];
            if (c === '\\') {
                ++i;
                continue;
            }
            if (quote) {
                if (c === quote || c === '\n')
                    quote = null;
                continue;
            }
            if (c === '"' || c === "'") {
                quote = c;
                continue;
            }
            if (closers[c]) {
                if (!stack.length && c === '{')
                    bodyAt = i;
                stack.push(closers[c]);
                continue;
            }
            if (stack.length) {
                if (c === stack[stack.length - 1]) {
                    stack.pop();
                    if (!stack.length && bodyAt >= 0) {
                        items.push({ prelude: text.slice(start, bodyAt), body: text.slice(bodyAt + 1, i) });
                        start = i + 1;
                        bodyAt = -1;
                    }
                }
                continue;
            }
            if (c === ';' && (declarations || /^\s*@/.test(text.slice(start, i)))) {
                items.push({ prelude: text.slice(start, i), body: null });
                start = i + 1;
            }
        }
        if (bodyAt >= 0)
            items.push({ prelude: text.slice(start, bodyAt), body: text.slice(bodyAt + 1) });
        else if (text.slice(start).trim())
            items.push({ prelude: text.slice(start), body: null });
        return items;
    }
    function itemText(item) {
        return item.prelude + (item.body === null ? ';' : '{' + item.body + '}');
    }
    function atWordOf(item) {
        var match = /^\s*@([-\w]+)/.exec(cssUnescaped(item.prelude));
        return match ? match[1].toLowerCase() : '';
    }
    var importRuleType = 3;
    var namespaceRuleType = 10;
    // The rules a text parses to in a sheet of its own; null when it throws.
    function scratchRules(text) {
        try {
            var scratch = new CSSStyleSheet();
            scratch.replaceSync(text);
            return Array.prototype.filter.call(scratch.cssRules, function (rule) {
                return rule.type !== namespaceRuleType;
            });
        } catch (error) {
            return null;
        }
    }
    function keptDeclaration(style, declaration) {
        var colon = declaration.indexOf(':');
        var name = cssUnescaped(colon < 0 ? declaration : declaration.slice(0, colon)).trim().toLowerCase();
        if (!name)
            return false;
        if (/^--/.test(name))
            return style.getPropertyValue(name) !== '';
        if (style.getPropertyValue(name) !== '')
            return true;
        for (var i = 0; i < style.length; ++i) {
            if (style[i] === name || style[i].indexOf(name + '-') === 0)
                return true;
        }
        return false;
    }
    // Whether any style of the document may draw discs (any sheet, style
    // attribute, or a font of the page's own): then a rule the engine drops
    // or reads otherwise may carry them whatever its words (a custom
    // property, `all`, `inherit`, `revert`).
    var discCapableRead = { generation: -1, capable: true };
    function styleTextsOf(sheet, depth, texts) {
        if (depth > 8)
            return;
        var rules;
        try {
            rules = Array.from(sheet.cssRules);
        } catch (error) {
            return; // another origin's: judged unsure on its own
        }
        rules.forEach(function (rule) {
            texts.push(rule.cssText);
            if (rule.type === importRuleType && rule.styleSheet)
                styleTextsOf(rule.styleSheet, depth + 1, texts);
        });
    }
    function documentMayDrawDiscs() {
        try {
            if (document.fonts.size > 0)
                return true;
        } catch (error) {
            return true;
        }
        if (discCapableRead.generation === styleGeneration)
            return discCapableRead.capable;
        var capable = true;
        try {
            var texts = [];
            linkedSheetTexts.forEach(function (text) {
                if (typeof text === 'string')
                    texts.push(text);
            });
            [document].concat(shadowRootsUnder(document)).forEach(function (root) {
                Array.prototype.forEach.call(root.querySelectorAll('style, [style]'), function (element) {
                    if (element !== maskStyle)
                        texts.push(element.localName === 'style' ? element.textContent : element.getAttribute('style'));
                });
                pageSheetsOf(root).forEach(function (sheet) { styleTextsOf(sheet, 0, texts); });
            });
            capable = texts.some(function (text) { return discLike.test(cssUnescaped(text)); });
        } catch (error) {
        }
        discCapableRead = { generation: styleGeneration, capable: capable };
        return capable;
    }
    // A prelude as written and as the engine writes back a rule it kept,
    // alike but for spaces, case, quotes, escapes and a universal selector
    // the engine leaves out before a class, id, attribute or pseudo-class
    // (`*::before` is written back `::before`).
    function preludeForm(text) {
        return cssUnescaped(uncommented(text)).toLowerCase().replace(/["'\s]/g, '').replace(/::/g, ':')
            .replace(/(^|[^|\\])\*(?=[:.#\[])/g, '$1');
    }
    // A kept rule the engine reads otherwise than a current browser may: a
    // forgiving selector list that lost a selector, a condition it takes as
    // false (an unknown feature, range syntax, `selector()`), or any prelude
    // it writes back otherwise than written.
    function keptReadOtherwise(item, rule) {
        var prelude = item.prelude.replace(/^\s*@[-\w]+/, '');
        try {
            if (rule.type === 1)
                return preludeForm(item.prelude) !== preludeForm(rule.selectorText);
            if (rule.type === 4) {
                var media = rule.media.mediaText;
                return preludeForm(prelude) !== preludeForm(media) || /^\s*not all\s*$/i.test(media);
            }
            if (rule.type === 12)
                return preludeForm(prelude) !== preludeForm(rule.conditionText) || !CSS.supports(rule.conditionText);
        } catch (error) {
            return true;
        }
        return false;
    }
    // Whether a rule of the text may draw discs where the engine dropped it
    // or reads it otherwise.
    function ruleDropsDiscs(item, namespaces, depth) {
        if (depth > 8)
            return true;
        var whole = itemText(item);
        if (!mayDrawDiscs(whole) && !documentMayDrawDiscs())
            return false;
        var word = atWordOf(item);
        if (word === 'import' || word === 'charset' || word === 'namespace')
            return false; // an import is judged by the sheet it brings
        var parsed = scratchRules(namespaces + whole);
        if (!parsed || parsed.length !== 1)
            return true;
        var rule = parsed[0];
        if (item.body === null)
            return false;
        if (keptReadOtherwise(item, rule))
            return true;
        if (rule.type === 1) {
            var inside = splitLevel(item.body, true);
            var nested = inside.filter(function (part) { return part.body !== null; });
            var keptNested = rule.cssRules ? rule.cssRules.length : 0;
            return inside.some(function (part) {
                if (part.body !== null)
                    return nested.length > keptNested ? mayDrawDiscs(itemText(part))
                                                      : ruleDropsDiscs(part, namespaces, depth + 1);
                return mayDrawDiscs(part.prelude) && !keptDeclaration(rule.style, part.prelude);
            });
        }
        var grouping = typeof CSSGroupingRule !== 'undefined' && rule instanceof CSSGroupingRule;
        if (!grouping)
            return false; // kept whole: a font face, key frames, a page
        return splitLevel(item.body, false).some(function (part) {
            return ruleDropsDiscs(part, namespaces, depth + 1);
        });
    }
    // The text of sheets the document links to, read once by address:
    // undefined while under way, null when it cannot be read. A second load
    // may be answered otherwise than the engine's own (by its request's
    // headers, its cookies, the time), so a sheet of the document's origin
    // is read only from the cache the engine's load filled, and another
    // origin's is not read at all: its server can tell the reads apart.
    var linkedSheetTexts = new Map();
    function linkedSheetText(address, linkCharset) {
        if (linkedSheetTexts.has(address))
            return linkedSheetTexts.get(address);
        var url = null;
        try {
            url = new URL(address, document.baseURI);
        } catch (error) {
        }
        var fixed = url && /^(data|blob):$/.test(url.protocol);
        var own = url && /^https?:$/.test(url.protocol) && url.origin === location.origin;
        if (!fixed && !own) {
            linkedSheetTexts.set(address, null);
            return null;
        }
        linkedSheetTexts.set(address, undefined);
        try {
            var asked = fixed ? {} : { cache: 'only-if-cached', mode: 'same-origin', credentials: 'same-origin' };
            fetch(url.href, asked).then(function (response) {
                if (!(response.ok || response.status === 0 && fixed))
                    return null;
                var type = response.headers.get('content-type');
                return response.arrayBuffer().then(function (bytes) {
                    return sheetTextOf(new Uint8Array(bytes), type, linkCharset);
                });
            }).then(function (text) {
                linkedSheetTexts.set(address, typeof text === 'string' ? text : null);
                sheetTextsRead();
            }, function () {
                linkedSheetTexts.set(address, null);
                sheetTextsRead();
            });
        } catch (error) {
            linkedSheetTexts.set(address, null);
        }
        return undefined;
    }
    // A linked sheet's bytes decoded as the engine decodes them: a byte
    // order mark, else the answer's charset, else a leading @charset, else
    // the document's encoding. Null where the encoding cannot be named or
    // the bytes do not decode cleanly.
    function sheetTextOf(bytes, contentType, linkCharset) {
        var label = null;
        if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf)
            label = 'utf-8';
        else if (bytes[0] === 0xfe && bytes[1] === 0xff)
            label = 'utf-16be';
        else if (bytes[0] === 0xff && bytes[1] === 0xfe)
            label = 'utf-16le';
        if (!label) {
            var fromType = charsetOfType(contentType);
            if (fromType === null)
                return null;
            label = fromType;
        }
        if (!label)
            label = charsetRuleOf(bytes);
        if (!label) {
            // A link's own charset is one more guess the engine may take.
            if (linkCharset !== null)
                return null;
            label = document.characterSet || 'utf-8';
        }
        try {
            return new TextDecoder(label, { fatal: true }).decode(bytes);
        } catch (error) {
            return null;
        }
    }
    // The charset a Content-Type names: '' for none, null for one that
    // cannot be told (named twice, cut).
    function charsetOfType(contentType) {
        var named = [];
        String(contentType || '').split(';').slice(1).forEach(function (parameter) {
            var at = parameter.indexOf('=');
            if (at >= 0 && parameter.slice(0, at).trim().toLowerCase() === 'charset')
                named.push(parameter.slice(at + 1).trim());
        });
        if (named.length === 0)
            return '';
        if (named.length > 1)
            return null;
        var value = named[0];
        if (value[0] === '"') {
            if (value.length < 2 || value[value.length - 1] !== '"' || value.indexOf('\\') >= 0)
                return null;
            value = value.slice(1, -1);
        }
        return value || null;
    }
    // `@charset "name";` as the sheet's very first bytes; the two UTF-16
    // names there mean UTF-8, since the sheet was read as ASCII to see them.
    function charsetRuleOf(bytes) {
        var head = '@charset "';
        for (var i = 0; i < head.length; ++i) {
            if (bytes[i] !== head.charCodeAt(i))
                return '';
        }
        var name = '';
        for (var at = head.length; at < Math.min(bytes.length, 1024) - 1; ++at) {
            if (bytes[at] === 0x22 && bytes[at + 1] === 0x3b) {
                var lower = name.toLowerCase();
                return lower === 'utf-16be' || lower === 'utf-16le' ? 'utf-8' : name || '';
            }
            if (bytes[at] > 0x7f)
                return '';
            name += String.fromCharCode(bytes[at]);
        }
        return '';
    }
    function fromAnotherOrigin(address) {
        try {
            var url = new URL(address, document.baseURI);
            return !/^(data|blob):$/.test(url.protocol) && url.origin !== location.origin;
        } catch (error) {
            return true;
        }
    }
    // The charset a linking element names, null for none.
    function linkCharsetOf(sheet) {
        var owner = sheet.ownerNode;
        return owner && owner.getAttribute && !sheet.ownerRule ? owner.getAttribute('charset') : null;
    }
    // A sheet's text came: the mask reads the document again, the whole
    // document's hold included.
    function sheetTextsRead() {
        if (!maskOn)
            return;
        styleMayHaveChanged();
        maskPass();
    }
    var enginesOwnSheet = /^(chrome|chrome-untrusted|devtools|qrc):/i;
    // A sheet's verdict stands while its text and count of rules do.
    var sheetVerdicts = new WeakMap();
    function sheetDropsDiscs(sheet, depth) {
        if (depth > 8)
            return true;
        var owner = sheet.ownerNode;
        var ownText = owner && !sheet.ownerRule && owner.localName === 'style' ? owner.textContent : null;
        var count = -1;
        try {
            count = sheet.cssRules.length;
        } catch (error) {
        }
        // Another origin's bytes are unknown, read through CORS or not.
        if (count < 0 || sheet.href && !enginesOwnSheet.test(sheet.href) && fromAnotherOrigin(sheet.href))
            return true;
        var known = sheetVerdicts.get(sheet);
        var capable = documentMayDrawDiscs();
        if (known && known.text === ownText && known.count === count && known.href === sheet.href
            && known.depth === depth && known.capable === capable && typeof known.verdict === 'boolean'
            && !known.imports)
            return known.verdict;
        var verdict = readSheetForDiscs(sheet, depth, ownText);
        // A text still coming is read again when it comes.
        if (ownText === null && sheet.href && linkedSheetTexts.get(sheet.href) === undefined)
            return verdict;
        sheetVerdicts.set(sheet, { text: ownText, count: count, href: sheet.href, depth: depth, verdict: verdict,
                                   imports: hasImports(sheet), capable: capable });
        return verdict;
    }
    function hasImports(sheet) {
        try {
            return Array.prototype.some.call(sheet.cssRules, function (rule) { return rule.type === importRuleType; });
        } catch (error) {
            return false;
        }
    }
    function cssTexts(rules) {
        return rules.filter(function (rule) { return rule.type !== importRuleType && rule.type !== namespaceRuleType; })
            .map(function (rule) { return rule.cssText; });
    }
    function readSheetForDiscs(sheet, depth, ownText) {
        var kept;
        try {
            kept = Array.from(sheet.cssRules);
        } catch (error) {
            return true;
        }
        var written;
        if (ownText !== null)
            written = ownText;
        else if (sheet.href && !enginesOwnSheet.test(sheet.href))
            written = linkedSheetText(sheet.href, linkCharsetOf(sheet));
        else if (sheet.href)
            written = ''; // the engine's own
        else
            // Made by script: its text was not seen, so where any style may
            // draw discs, the rules it dropped may have.
            return documentMayDrawDiscs();
        if (typeof written !== 'string')
            return true;
        var items = splitLevel(uncommented(written), false);
        var imports = items.filter(function (item) { return atWordOf(item) === 'import'; });
        var namespaces = items.filter(function (item) { return atWordOf(item) === 'namespace'; }).map(itemText).join('');
        if (ownText === null && sheet.href && !enginesOwnSheet.test(sheet.href)) {
            // The text read must parse to the very rules the engine kept.
            var unimported = items.filter(function (item) {
                var word = atWordOf(item);
                return word !== 'import' && word !== 'charset';
            });
            var parsed = scratchRules(unimported.map(itemText).join('\n'));
            if (!parsed || JSON.stringify(cssTexts(parsed)) !== JSON.stringify(cssTexts(kept)))
                return true;
        }
        var keptImports = kept.filter(function (rule) { return rule.type === importRuleType; });
        if (written && imports.length !== keptImports.length)
            return true;
        if (items.some(function (item) { return ruleDropsDiscs(item, namespaces, 0); }))
            return true;
        return keptImports.some(function (rule) { return !rule.styleSheet || sheetDropsDiscs(rule.styleSheet, depth + 1); });
    }
    // The sheets a document or shadow root draws with, linked and adopted,
    // but for the mask's own.
    function pageSheetsOf(root) {
        var sheets = Array.from(root.styleSheets || []);
        try {
            sheets = sheets.concat(Array.from(root.adoptedStyleSheets || []));
        } catch (error) {
        }
        return sheets.filter(function (sheet) {
            return sheet !== maskSheet && (!maskStyle || sheet.ownerNode !== maskStyle);
        });
    }
    var unreadDiscsAttribute = 'data-tandrel-unread-discs';
    var discsUnreadSeen = false;
    function discsUnread() {
        var root = document.documentElement;
        if (discsUnreadSeen || (root && root.hasAttribute(unreadDiscsAttribute))) {
            discsUnreadSeen = true;
            return true;
        }
        try {
            return [document].concat(shadowRootsUnder(document)).some(function (at) {
                return pageSheetsOf(at).some(function (sheet) { return sheetDropsDiscs(sheet, 0); });
            });
        } catch (error) {
            return true;
        }
    }

    // First in the attribute: what the page's own style holds after it (an
    // open comment, string or bracket) cannot swallow it.
    function markTextSecured(copy) {
        copy.setAttribute('style', '-webkit-text-security:disc;' + (copy.getAttribute('style') || ''));
    }
    // The pin's copy is parsed from the markup in an inert document: a clone
    // in the page's own would have the engine warn, on the page's console,
    // of a field's value it cannot parse, quoting it. Null when the markup
    // does not parse back to one element.
    var inertHolder = null;
    function inertCopyOf(element) {
        try {
            var whole = { html: 'documentElement', head: 'head', body: 'body' }[element.localName];
            if (whole && element.namespaceURI === xhtmlNamespace)
                return new DOMParser().parseFromString(element.outerHTML, 'text/html')[whole];
            if (!inertHolder)
                inertHolder = document.implementation.createHTMLDocument('').createElement('template');
            inertHolder.innerHTML = element.outerHTML;
            var made = inertHolder.content;
            var copy = made.childNodes.length === 1 ? made.firstChild : null;
            inertHolder.innerHTML = '';
            return copy;
        } catch (error) {
            return null;
        }
    }
    // A text node is drawn with the style of where the engine renders it:
    // put through a slot, that slot's (its style inherits along the drawn
    // tree, through nested roots), not its light-DOM parent's. Text of a host
    // whose root is out of reach (declared closed in markup), or that no slot
    // draws, has no style to be judged by: secret.
    function slottedTextSecured(text) {
        if (!text.data.trim())
            return false;
        for (var node = text, depth = 0; depth < 64; ++depth) {
            var parent = node.parentNode;
            if (!parent || parent.nodeType !== 1)
                return false;
            if (!parent.shadowRoot)
                return unreachableHosts.has(parent);
            var slot = node.assignedSlot;
            if (!slot || textSecured(slot))
                return true;
            node = slot;
        }
        return true;
    }
    function ownTextSecured(element) {
        return Array.prototype.some.call(element.childNodes, function (child) {
            return child.nodeType === 3 && slottedTextSecured(child);
        });
    }
    function pinnedMarkup(element) {
        if (realmsUnproven())
            return '<div style="-webkit-text-security:disc"></div>';
        var originals = [element].concat(Array.from(element.querySelectorAll('*')));
        var copy = inertCopyOf(element);
        if (!copy)
            return '<div style="-webkit-text-security:disc"></div>';
        var copies = [copy].concat(Array.from(copy.querySelectorAll('*')));
        // Parsed back otherwise than the page built it: which copy stands for
        // which element is not known, so the whole copy is read as secret.
        var sameShape = originals.length === copies.length && originals.every(function (original, index) {
            return original.localName === copies[index].localName;
        });
        if (!sameShape || originals.length > textSecurityReadLimit) {
            markTextSecured(copy);
            return copy.outerHTML;
        }
        // A rule the engine dropped may reach any element: all the copy's text is secret.
        var everyElement = discsUnread();
        for (var i = 0; i < originals.length; ++i) {
            if (everyElement || textSecured(originals[i]) || ownTextSecured(originals[i]))
                markTextSecured(copies[i]);
        }
        return copy.outerHTML;
    }

    function pinPayload(element) {
        var box = element.getBoundingClientRect();
        return {
            url: location.href,
            title: document.title,
            tagName: element.tagName.toLowerCase(),
            selector: selectorOf(element),
            role: element.getAttribute('role') || '',
            ariaName: element.getAttribute('aria-label') || '',
            // No text read from the page: Tandrel reads the pin's text from
            // its markup once redacted.
            outerHTML: clip(pinnedMarkup(element), 40000),
            bounds: { left: box.left, top: box.top, width: box.width, height: box.height },
            viewport: { width: window.innerWidth, height: window.innerHeight,
                        devicePixelRatio: window.devicePixelRatio },
            pictureSecrets: pictureSecretsWithin(box)
        };
    }

    // Where the pin's picture may show a secret, in this view's pixels:
    // Tandrel blanks these boxes in the picture itself, whatever the page
    // had painted when it was grabbed (the blur of a field may not have
    // reached the screen yet). Every box the mask blurs a field in, every
    // host whose shadow root is out of reach, and every frame whose document
    // cannot be read here; `whole` where it cannot be told (too many
    // elements, a style rule the engine dropped, an error).
    var pictureSecretLimit = 500;
    // What paints an element elsewhere than its layout boxes say, or more than
    // once: then the boxes cannot be trusted and the picture is blanked whole.
    var paintMovingStyles = [['transform', 'none'], ['translate', 'none'], ['rotate', 'none'],
        ['scale', 'none'], ['perspective', 'none'], ['filter', 'none'], ['webkitBoxReflect', 'none'],
        ['webkitMaskImage', 'none'], ['maskImage', 'none'], ['clipPath', 'none'], ['offsetPath', 'none'],
        ['zoom', '1'], ['textShadow', 'none']];
    function paintMoved(element) {
        var style = element.ownerDocument.defaultView.getComputedStyle(element);
        return paintMovingStyles.some(function (pair) {
            var value = style[pair[0]];
            // A blur alone (the mask's own) only softens the paint where it is.
            if (pair[0] === 'filter' && /^(blur\([^()]*\)\s*)+$/.test(value))
                return false;
            return value !== undefined && value !== '' && value !== pair[1] && value !== 'normal';
        });
    }
    // The element, its ancestors, the hosts of its shadow roots and the
    // frames of its documents up to this one.
    function paintLeavesBoxes(element) {
        if (window.devicePixelRatio !== 1)
            return true;
        // Text wider or taller than its box may be painted past it.
        if (!/^(input|textarea|select)$/.test(element.localName)
            && (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1))
            return true;
        return paintMovedAbove(element);
    }
    function paintMovedAbove(element) {
        var node = element;
        while (node) {
            if (node.nodeType === Node.ELEMENT_NODE && paintMoved(node))
                return true;
            if (node.parentNode && node.parentNode.nodeType === Node.DOCUMENT_FRAGMENT_NODE && node.parentNode.host)
                node = node.parentNode.host;
            else if (node.parentNode && node.parentNode.nodeType !== Node.DOCUMENT_NODE)
                node = node.parentNode;
            else {
                var view = node.ownerDocument && node.ownerDocument.defaultView;
                node = view && view !== window ? view.frameElement : null;
            }
        }
        return false;
    }
    // What a secret element paints where the engine tells no box for it:
    // generated content (`content`, a marker's string), a text stroke past
    // the glyphs. Then the picture is blanked whole.
    var generatedPseudos = ['::before', '::after', '::marker'];
    var emptyContent = /^(none|normal|""|'')$/;
    function paintsUnboxed(element) {
        var view = element.ownerDocument.defaultView;
        var style = view.getComputedStyle(element);
        if ((parseFloat(style.getPropertyValue('-webkit-text-stroke-width')) || 0) > 1)
            return true;
        if (style.stroke && style.stroke !== 'none' && (parseFloat(style.strokeWidth) || 0) > 1)
            return true;
        if (style.display === 'list-item' && /^["']/.test(style.listStyleType || ''))
            return true;
        return generatedPseudos.some(function (pseudo) {
            var content = view.getComputedStyle(element, pseudo).content;
            return !!content && !emptyContent.test(content.trim());
        });
    }
    // A root declared in markup may hold anything, painted anywhere, unless
    // its host clips every descendant's paint to its box.
    function paintContained(element) {
        var contain = getComputedStyle(element).contain || '';
        return /\b(paint|strict|content)\b/.test(contain);
    }
    // What a script can draw any text into, a secret's value included: greyed
    // in a page that holds a secret.
    var scriptDrawn = 'canvas, video, img, image, input[type=image], [style*="url("]';
    var drawnSource = /^\s*(data|blob|filesystem):/i;
    function scriptMayDrawIn(element) {
        if (element.localName === 'canvas' || element.localName === 'video')
            return true;
        var source = element.currentSrc || element.src || '';
        if (element.href && element.href.baseVal !== undefined)
            source = element.href.baseVal;
        if (typeof source === 'string' && drawnSource.test(source))
            return true;
        var style = element.ownerDocument.defaultView.getComputedStyle(element);
        return [style.backgroundImage, style.borderImageSource, style.listStyleImage, style.maskImage,
            style.webkitMaskImage, style.content].some(function (value) {
            return !!value && /url\(\s*["']?\s*(data|blob|filesystem):|paint\(|-webkit-canvas\(|element\(/i.test(value);
        });
    }
    // A frame still on its first empty document or loading its own may
    // paint its document's secrets at any moment: not read.
    function settledDocument(frame, inner) {
        if (inner.readyState !== 'complete')
            return false;
        if (inner.URL !== 'about:blank')
            return true;
        var source = frame.getAttribute('src');
        return !frame.hasAttribute('srcdoc') && (!source || /^\s*about:blank\s*$/i.test(source));
    }
    function pictureSecretsWithin(box) {
        var regions = [];
        var drawn = [];
        var secretSeen = false;
        function near(rect) {
            return rect.width > 0 && rect.height > 0 && rect.right > box.left && rect.left < box.right
                && rect.bottom > box.top && rect.top < box.bottom;
        }
        function add(rect, dx, dy, pad, into) {
            pad = pad || 0;
            var moved = { left: rect.left + dx - pad, top: rect.top + dy - pad, right: rect.right + dx + pad,
                          bottom: rect.bottom + dy + pad };
            moved.width = moved.right - moved.left;
            moved.height = moved.bottom - moved.top;
            var list = into || regions;
            if (near(moved))
                list.push({ left: moved.left, top: moved.top, width: moved.width, height: moved.height });
            if (list.length > pictureSecretLimit)
                throw new Error('too many secret boxes');
        }
        // Glyphs are inked a little past the boxes their text is laid out in
        // (an italic's overhang, a mark above the line).
        function inkPad(element) {
            return (parseFloat(element.ownerDocument.defaultView.getComputedStyle(element).fontSize) || 0) / 4;
        }
        function addText(text, dx, dy) {
            if (!text.data.trim())
                return;
            var range = text.ownerDocument.createRange();
            range.selectNodeContents(text);
            var pad = text.parentElement ? inkPad(text.parentElement) : 0;
            add(range.getBoundingClientRect(), dx, dy, pad);
            Array.prototype.forEach.call(range.getClientRects(), function (rect) { add(rect, dx, dy, pad); });
        }
        function addElement(element, dx, dy) {
            secretSeen = true;
            if (paintLeavesBoxes(element) || paintsUnboxed(element))
                throw new Error('a secret painted outside its boxes');
            if (unreachableHosts.has(element) && !paintContained(element))
                throw new Error('a secret root out of reach');
            add(element.getBoundingClientRect(), dx, dy);
            // A field's text may overflow its box: each line box counts too.
            Array.prototype.forEach.call(element.getClientRects(), function (rect) { add(rect, dx, dy); });
            // And the text itself wherever it is laid out (a negative indent,
            // a box too small for it).
            if (!/^(input|textarea|select)$/.test(element.localName)) {
                var range = element.ownerDocument.createRange();
                range.selectNodeContents(element);
                add(range.getBoundingClientRect(), dx, dy, inkPad(element));
            }
        }
        // The element and all the engine paints as part of it: its light
        // children, its shadow root's, and whatever its slots draw from
        // elsewhere (slotted nodes keep their own position, which may be far
        // from the host). Each is measured where it is laid out.
        function addSecret(element, dx, dy) {
            var pending = [element];
            var seen = new Set();
            while (pending.length) {
                var node = pending.pop();
                if (!node || seen.has(node))
                    continue;
                seen.add(node);
                if (seen.size > textSecurityReadLimit)
                    throw new Error('too many elements');
                if (node.nodeType === Node.TEXT_NODE) {
                    addText(node, dx, dy);
                    continue;
                }
                if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE)
                    continue;
                if (node.nodeType === Node.ELEMENT_NODE)
                    addElement(node, dx, dy);
                Array.prototype.push.apply(pending, Array.from(node.childNodes));
                if (node.shadowRoot)
                    pending.push(node.shadowRoot);
                if (node.localName === 'slot' && node.assignedNodes)
                    Array.prototype.push.apply(pending, node.assignedNodes({ flatten: true }));
            }
        }
        function readDocument(doc, dx, dy, depth) {
            var roots = [doc].concat(shadowRootsUnder(doc));
            var count = 0;
            roots.forEach(function (root) {
                count += root.querySelectorAll('*').length;
            });
            if (count > textSecurityReadLimit)
                throw new Error('too many elements');
            roots.forEach(function (root) {
                Array.prototype.forEach.call(root.querySelectorAll(fieldSelector), function (field) {
                    addSecret(field, dx, dy);
                });
                Array.prototype.forEach.call(root.querySelectorAll(textSecurityFields), function (field) {
                    if (textSecured(field))
                        addElement(field, dx, dy);
                });
                Array.prototype.forEach.call(root.querySelectorAll('*'), function (element) {
                    if (unreachableHosts.has(element))
                        addElement(element, dx, dy);
                });
                Array.prototype.forEach.call(root.querySelectorAll(scriptDrawn), function (element) {
                    if (scriptMayDrawIn(element))
                        add(element.getBoundingClientRect(), dx, dy, 0, drawn);
                });
                Array.prototype.forEach.call(root.querySelectorAll(frameSelector), function (frame) {
                    var inner = null;
                    try {
                        inner = depth < 8 ? frame.contentDocument : null;
                    } catch (error) {
                    }
                    var rect = frame.getBoundingClientRect();
                    if (paintMovedAbove(frame))
                        throw new Error('a frame painted outside its box');
                    if (!inner || !inner.documentElement || !/^(iframe|frame)$/.test(frame.localName)
                        || !settledDocument(frame, inner)) {
                        secretSeen = true;
                        add(rect, dx, dy);
                        return;
                    }
                    var style = getComputedStyle(frame);
                    var left = rect.left + frame.clientLeft + (parseFloat(style.paddingLeft) || 0);
                    var top = rect.top + frame.clientTop + (parseFloat(style.paddingTop) || 0);
                    readDocument(inner, dx + left, dy + top, depth + 1);
                });
            });
        }
        try {
            if (discsUnread())
                return { whole: true, regions: [] };
            readDocument(document, 0, 0, 0);
            // A canvas, a video or a picture made by script may show what a
            // script read from a secret anywhere in the page.
            if (secretSeen)
                drawn.forEach(function (rect) { regions.push(rect); });
            if (regions.length > pictureSecretLimit)
                return { whole: true, regions: [] };
            return { whole: false, regions: regions };
        } catch (error) {
            return { whole: true, regions: [] };
        }
    }

    // Pinning: the element under the pointer is outlined; a click pins it
    // instead of reaching the page. Only the user's own input counts: events
    // a page script makes or dispatches (element.click(), dispatchEvent) are
    // not trusted and neither outline nor pin.
    // The outline is drawn by Tandrel over the view, from the box told
    // here: nothing of the page (no attribute, no style, no node) changes
    // while pinning, so no selector or observer of the page's can react.
    var pinning = false;
    var hovered = null;
    var toldHover = '';
    function tellHover() {
        var bounds = null;
        if (hovered && hovered.isConnected) {
            var box = hovered.getBoundingClientRect();
            bounds = { left: box.left, top: box.top, width: box.width, height: box.height };
        }
        var text = JSON.stringify(bounds);
        if (text === toldHover)
            return;
        toldHover = text;
        post('pinHover', { bounds: bounds });
    }
    function outline(element) {
        hovered = element;
        tellHover();
    }
    document.addEventListener('mouseover', function (event) {
        if (pinning && event.isTrusted)
            outline(event.target);
    }, true);
    // The hovered element's box moves with a scroll of any of its scrollers.
    window.addEventListener('scroll', function () {
        if (pinning && hovered)
            requestAnimationFrame(tellHover);
    }, true);
    window.addEventListener('resize', function () {
        if (pinning && hovered)
            requestAnimationFrame(tellHover);
    }, true);
    document.addEventListener('click', function (event) {
        if (!pinning || !event.isTrusted)
            return;
        event.preventDefault();
        event.stopPropagation();
        outline(null);
        post('pin', pinPayload(event.target));
    }, true);

    // The privacy mask blurs fields that hold secrets while a capture runs:
    // the fields Tandrel's redaction of pinned HTML names secret (Tandrel puts
    // that rule's selector here when it loads this script), and whatever the
    // page itself marks private. Every frame of the document is blurred whole
    // until its own document has said that its mask is applied: a frame that
    // is still loading, of another origin, inserted or navigated late, or one
    // this script never runs in shows nothing sharp.
    var secretFieldSelector = "__TANDREL_SECRET_FIELD_SELECTOR__";
    // Set by Tandrel when it loads this script while a capture masks the
    // companion: every document made from then on masks itself at creation.
    var maskAtCreation = "__TANDREL_MASK_AT_CREATION__" === true;
    var frameSelector = 'iframe, frame, object, embed, fencedframe, portal';
    var fieldFilter = 'blur(max(6px, 0.3em))';
    // No shadow of the text: an element with no box of its own (`display:
    // contents`) draws no filter, and the shadow would draw its glyphs.
    var fieldShadow = 'none';
    var xhtmlNamespace = 'http://www.w3.org/1999/xhtml';
    function randomWord() {
        var bytes = new Uint8Array(12);
        crypto.getRandomValues(bytes);
        return Array.prototype.map.call(bytes, function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
    }
    // Only this script knows the mark of a confirmed frame, and only frames
    // in `confirmedFrames` may carry it (a copied element copies the mark).
    var confirmedAttribute = 'data-tandrel-shown-' + randomWord();
    // Tandrel puts a random key here, the same in every frame's copy of this
    // script and unknown to the pages' own scripts. A frame's confirmation
    // answers its parent's fresh challenge with a digest of that key, so no
    // page script, in any frame, can confirm a frame; without a key no frame
    // confirms and every frame stays blurred.
    var frameKey = "__TANDREL_FRAME_KEY__";
    var hasFrameKey = /^[0-9a-f]{64}$/.test(frameKey);
    // Each word names the document it is about and ends with the key:
    // Tandrel takes a word that lifts a cover only from the top document
    // the engine names as its own now (see say).
    var maskTakenWord = 'tandrel-mask-taken:';
    // Said, and waited for, by a top document made while masked before any
    // of it is parsed or drawn: Tandrel covers the view until this document
    // confirms its mask.
    var documentMadeWord = 'tandrel-document-made:';
    // Said, and waited for, by a top document replaced by document.open():
    // a document of its own, covered until it confirms, but one no load of
    // Tandrel's makes, so it ends no wait for a load under way.
    var documentReopenedWord = 'tandrel-document-reopened:';
    // Said, and waited for, when a popup this document vouched for may now
    // belong to an owner the mask blurs: Tandrel covers it before the next
    // drawing.
    var popupDoubtWord = 'tandrel-popup-doubt:';
    // Said by every frame's document when whether it holds a secret field
    // changes (see secretFieldsHeld).
    var secretFieldsWord = 'tandrel-secret-fields:';
    // Whether Tandrel hears this document's words while it waits: a prompt
    // refused (a sandbox without modals, a dialog the engine holds back)
    // answers null. Unknown until a word is said; a document not heard
    // vouches for no popup, and says its words on the console, which no
    // page can refuse, so they still come, late.
    var wordsHeard = null;
    // `detail`: what the document tells of itself beside the word.
    function say(prefix, detail) {
        if (!hasFrameKey)
            return;
        var word = prefix + documentId + ':' + frameKey;
        var answer = null;
        try {
            answer = window.prompt(word, detail || '');
        } catch (error) {
        }
        wordsHeard = answer === 'heard';
        if (!wordsHeard)
            console.debug(word);
    }
    var pendingChallenges = new WeakMap();
    var documentId = randomWord();
    var confirmedFrames = new WeakMap();
    var confirmedSinceLoad = new WeakSet();
    var maskOn = false;
    // Set on the root by Tandrel's script in the page's world when a style
    // sheet changes through its object model ("constructed" when a sheet
    // made by script was given a pseudo-element's rule).
    var restyledAttribute = 'data-tandrel-restyled';
    var maskStyle = null;
    var maskSheet = null;
    function maskRules() {
        return secretFieldSelector + ', [data-private], [data-tandrel-private], '
            + ':is(' + secretFieldSelector + ', [data-private], [data-tandrel-private]) * '
            + '{ filter: ' + fieldFilter + ' !important; color: transparent !important; '
            + '-webkit-text-fill-color: transparent !important; transition: none !important; '
            + 'text-shadow: ' + fieldShadow + ' !important; -webkit-text-stroke-width: 0 !important; '
            + '-webkit-text-stroke-color: transparent !important; }\n'
            + secretTextPseudoRules()
            // Ids that no element has weigh the rule above a page's own.
            + ':is(' + frameSelector + '):not([' + confirmedAttribute + ']):not(#tandrel-a):not(#tandrel-b) '
            + '{ filter: blur(16px) !important; transition: none !important; }\n'
            // A canvas shows what a script drew: blurred from its first drawing.
            + 'canvas:not(#tandrel-a):not(#tandrel-b) { filter: blur(16px) !important; transition: none !important; }\n'
            // A backdrop is drawn in the top layer, outside every element's
            // box and so outside every blur of the page's elements.
            + '*:not(#tandrel-a):not(#tandrel-b)::backdrop { filter: blur(16px) !important; '
            + 'transition: none !important; }\n'
            // Style changed since the mask last read it (the page's own world
            // marks it): the whole document until the next pass has read it.
            + ':root[' + restyledAttribute + ']:not(#tandrel-a):not(#tandrel-b) '
            + '{ filter: blur(16px) !important; transition: none !important; }';
    }
    // Whether the mask is applied now; `confirm` says so to the parent frame
    // when it was not before. `light`: the fields and images are left to the
    // pass before the drawing (and what changed after it to the observer).
    function attachMaskStyle(confirm, light) {
        var root = document.documentElement;
        if (!maskOn || !root)
            return false;
        var wasApplied = !!maskStyle && maskStyle.isConnected;
        if (!maskStyle) {
            // In the XHTML namespace so that it styles XML and SVG documents too.
            maskStyle = document.createElementNS(xhtmlNamespace, 'style');
            maskStyle.textContent = maskRules();
        }
        if (!maskStyle.isConnected)
            (document.head || root).appendChild(maskStyle);
        // A second hold that no change of the page's markup removes.
        try {
            if (!maskSheet) {
                maskSheet = new CSSStyleSheet();
                maskSheet.replaceSync(maskRules());
                maskRulesText = rulesOf(maskSheet);
            }
            var sheets = document.adoptedStyleSheets;
            if (sheets.indexOf(maskSheet) < 0)
                document.adoptedStyleSheets = Array.prototype.concat.call([], Array.from(sheets), [maskSheet]);
        } catch (error) {
        }
        if (root.getAttribute('data-tandrel-masked') !== '1')
            root.setAttribute('data-tandrel-masked', '1');
        if (!light) {
            holdFieldBlurs();
            holdImageBlurs();
        }
        if (confirm || !wasApplied)
            confirmToParent();
        return true;
    }
    // The open shadow roots under `root`, deepest included. A closed one is
    // out of this script's reach.
    function shadowRootsUnder(root) {
        // Within one pass the document's roots are found once.
        if (root === document && passShadows)
            return passShadows.slice();
        var found = [];
        var pending = [root];
        while (pending.length) {
            var node = pending.pop();
            if (!node || !node.querySelectorAll)
                continue;
            var elements = Array.from(node.querySelectorAll('*'));
            if (node.nodeType === 1)
                elements.push(node);
            elements.forEach(function (element) {
                if (element.shadowRoot) {
                    found.push(element.shadowRoot);
                    pending.push(element.shadowRoot);
                }
            });
        }
        return found;
    }
    function frameElements(root) {
        var found = [];
        if (!root || root.nodeType !== 1 && root.nodeType !== 9 && root.nodeType !== 11)
            return found;
        if (root.nodeType === 1 && root.matches(frameSelector))
            found.push(root);
        found = found.concat(Array.from(root.querySelectorAll(frameSelector)));
        shadowRootsUnder(root).forEach(function (shadow) {
            found = found.concat(Array.from(shadow.querySelectorAll(frameSelector)));
        });
        return found;
    }
    // The blur also held in the frame's own style attribute, which no rule of
    // the page outweighs (a page's inline `filter: none !important` would
    // outweigh every style sheet); what the page had there comes back once the
    // frame confirms.
    // A secret field is held the same way: an important rule in a layer of
    // the page outweighs every unlayered one, its own style attribute none.
    var savedStyles = new WeakMap();
    // A transition of the page's would ease the blur in over as long as it
    // likes, and the text's fill colour outweighs its colour: both are held
    // too. A field's blur grows with its font, which the page may make as
    // large as it likes.
    var frameBlur = { filter: 'blur(16px)', transition: 'none' };
    // A whole blur (a frame not confirmed, the whole document held) grows
    // with the tallest text it may hold: a fixed radius leaves large text
    // readable, whatever the zoom (the radius is in the same pixels as the
    // text). `height`: the tallest text's, or the box's where the text
    // cannot be read (another document's), turned any way.
    function wholeBlur(height) {
        var radius = Math.max(16, Math.ceil(Math.min(height || 0, 4000) * 0.3 / 4) * 4);
        return radius === 16 ? frameBlur : { filter: 'blur(' + radius + 'px)', transition: 'none' };
    }
    // The whole document's, while it is held.
    var wholeDeclarations = frameBlur;
    function boxBlur(element) {
        try {
            var box = element.getBoundingClientRect();
            return wholeBlur(Math.max(box.width, box.height));
        } catch (error) {
            return wholeBlur(4000);
        }
    }
    var fieldBlur = { filter: fieldFilter, color: 'transparent', '-webkit-text-fill-color': 'transparent',
        'text-shadow': fieldShadow, transition: 'none', '-webkit-text-stroke-width': '0px',
        '-webkit-text-stroke-color': 'transparent' };
    // A page that undoes the hold in its own observer each time would spin
    // with this one for ever: past a bound in one animation frame the hold is
    // put back once a frame, before the drawing.
    var reassertions = 0;
    function holdStyle(element, declarations, everyFrame) {
        var style = element.style;
        if (!style)
            return;
        // Held whole for another reason too: never less than its whole blur.
        if (declarations === frameBlur) {
            if (element === wholePageHeld || topLayerHeld.has(element))
                declarations = wholeDeclarations;
            else if (element.matches && element.matches(frameSelector) && !confirmedFrames.has(element))
                declarations = boxBlur(element);
        }
        var saved = savedStyles.get(element);
        Object.keys(declarations).forEach(function (name) {
            if (style.getPropertyPriority(name) === 'important' && saved && saved.held
                && style.getPropertyValue(name) === saved.held[name] && saved.asked[name] === declarations[name])
                return;
            // A page fighting the putting back past the bound may win the
            // next drawing: the view is covered before it can draw.
            if (saved && name in saved.held && !everyFrame && ++reassertions > 1000) {
                maskTampered();
                return;
            }
            if (!saved) {
                saved = { values: {}, held: {}, asked: {} };
                savedStyles.set(element, saved);
            }
            if (!(name in saved.values))
                saved.values[name] = [style.getPropertyValue(name), style.getPropertyPriority(name)];
            style.setProperty(name, declarations[name], 'important');
            saved.held[name] = style.getPropertyValue(name);
            saved.asked[name] = declarations[name];
        });
    }
    function releaseBlur(element) {
        var saved = savedStyles.get(element);
        if (!saved || !element.style)
            return;
        savedStyles.delete(element);
        Object.keys(saved.values).forEach(function (name) {
            if (saved.values[name][0])
                element.style.setProperty(name, saved.values[name][0], saved.values[name][1]);
            else
                element.style.removeProperty(name);
        });
    }
    // Whether the page took away (or changed) a declaration held in the
    // style attribute of `element`.
    function holdTaken(element) {
        var saved = savedStyles.get(element);
        if (!saved || !element.style)
            return false;
        return Object.keys(saved.held).some(function (name) {
            return element.style.getPropertyValue(name) !== saved.held[name]
                || element.style.getPropertyPriority(name) !== 'important';
        });
    }
    // Whether the page took away or changed the mask's style sheets by their
    // object model, which no mutation tells of.
    var maskRulesText = null;
    function rulesOf(sheet) {
        return Array.prototype.map.call(sheet.cssRules, function (rule) { return rule.cssText; }).join('\n');
    }
    function sheetChanged(sheet) {
        if (!sheet || sheet.disabled || sheet.media.length)
            return true;
        var rules = rulesOf(sheet);
        if (maskRulesText === null)
            maskRulesText = rules;
        return rules !== maskRulesText;
    }
    function sheetsTaken() {
        try {
            if (maskStyle && maskStyle.isConnected && maskStyle.sheet
                && (maskStyle.textContent !== maskRules() || sheetChanged(maskStyle.sheet)))
                return true;
            if (maskSheet && (sheetChanged(maskSheet) || document.adoptedStyleSheets.indexOf(maskSheet) < 0))
                return true;
        } catch (error) {
            return true;
        }
        return false;
    }
    // The sheets as they were made, and in place again.
    function restoreSheets() {
        try {
            if (maskStyle) {
                maskStyle.textContent = maskRules();
                maskStyle.removeAttribute('media');
                if (maskStyle.sheet)
                    maskStyle.sheet.disabled = false;
            }
            if (maskSheet) {
                maskSheet.replaceSync(maskRules());
                maskSheet.disabled = false;
                maskSheet.media.mediaText = '';
            }
        } catch (error) {
        }
        attachMaskStyle(false);
    }
    // A hold taken away once is put back before the next drawing (a page
    // may set a frame's whole style while it lays itself out). A page that
    // takes one away again and again, or fights the putting back, may win a
    // drawing: from then on the whole document is blurred here, and Tandrel
    // is told, which covers the whole view outside the page's reach until
    // the mask goes off. A frame tells its parent, which tells its own, up
    // to the top.
    var takenAt = [];
    function holdTakenAway() {
        var now = performance.now();
        takenAt = takenAt.filter(function (at) { return now - at < 1000; });
        takenAt.push(now);
        if (takenAt.length >= 4)
            maskTampered();
    }
    var tampered = false;
    var wholePageHeld = null;
    function maskTampered() {
        if (!maskOn)
            return;
        if (!tampered) {
            tampered = true;
            // Tandrel covers the view while this waits for the answer, so
            // the cover is in place before the page draws again; the message
            // below reaches it too where a prompt is refused.
            say(maskTakenWord);
            post('maskTampered', { url: location.href });
            if (window !== window.top) {
                try {
                    window.parent.postMessage({ tandrelMaskTampered: documentId }, '*');
                } catch (error) {
                }
            }
        }
        holdWhole(false);
    }
    // The whole document blurred: the page fought the mask, or a style
    // sheet's rules cannot be read (another origin's, an import not read,
    // a rule whose elements cannot be told), or a sheet made by script was
    // given a pseudo-element's rule. The top layer (a modal dialog, a full
    // screen element) is drawn outside the root's box: held too.
    var styleUnread = false;
    var constructedPainter = false;
    // Pixels read back from a canvas an image was drawn into (its data, an
    // encoded copy, a stream, a bitmap that may leave for a worker) may show
    // anywhere, in any form (an image of a raster type, boxes coloured one
    // by one), in this document or another the page sends them to: Tandrel's
    // script in the page's world tells of it, and from then on the whole
    // document is blurred while the mask is on, and its parent's, up to the
    // top. Heard from the document's creation, masked or not.
    var pixelsRead = false;
    // The origins whose documents read pixels back, as Tandrel knows them
    // (it puts them here when it loads this script, and hands them on with
    // the mask): such a document may show what an earlier one kept, in any
    // frame and in any later capture, so it counts as having read them.
    var readOrigins = "__TANDREL_READ_ORIGINS__";
    if (!Array.isArray(readOrigins))
        readOrigins = [];
    function addReadOrigins(origins) {
        var added = false;
        if (!Array.isArray(origins))
            return added;
        origins.slice(0, 32).forEach(function (origin) {
            if (typeof origin === 'string' && origin && origin !== 'null' && origin.length < 300
                && readOrigins.indexOf(origin) < 0) {
                readOrigins.push(origin);
                added = true;
            }
        });
        return added;
    }
    function ownOriginRead() {
        return readOrigins.indexOf(location.origin) >= 0;
    }
    // `origins`: those of the frames below that read them (this
    // document's is added); each parent adds its own on the way up, so
    // Tandrel learns every origin the pixels may have reached.
    var originsTold = [];
    var toldOnce = false;
    function notePixelsRead(origins) {
        pixelsRead = true;
        var fresh = [location.origin].concat(Array.isArray(origins) ? origins.slice(0, 32) : [])
            .filter(function (origin) {
                return typeof origin === 'string' && origin && origin !== 'null' && originsTold.indexOf(origin) < 0;
            });
        if (fresh.length || !toldOnce) {
            toldOnce = true;
            originsTold = originsTold.concat(fresh);
            addReadOrigins(fresh);
            // Tandrel covers the view for the rest of the capture while a
            // document of these origins shows, even one that read nothing.
            post('pixelsRead', { url: location.href, origins: originsTold });
            if (window !== window.top) {
                try {
                    window.parent.postMessage({ tandrelPixelsRead: documentId, origins: originsTold }, '*');
                } catch (error) {
                }
            }
        }
        if (maskOn)
            holdWhole(false);
    }
    // Listened to before any script of the page can listen, so none stops it.
    window.addEventListener('tandrel-pixels-read', function () { notePixelsRead(); }, true);
    // A service worker runs where no hook reaches (the page's world hears
    // only its registering): it may make pixels no mask read and post them
    // to every page of its origin, and answer the page's requests, this
    // script's look at an image included, otherwise than the page's own. A
    // document one controls, or whose origin has one registered (before
    // this capture, or by a page that never ran the hooks), counts as
    // having read pixels back.
    var workerContainer = null;
    try {
        workerContainer = navigator.serviceWorker || null;
    } catch (error) {
    }
    function controlledByAServiceWorker() {
        try {
            return !!workerContainer && !!workerContainer.controller;
        } catch (error) {
            return true;
        }
    }
    if (workerContainer) {
        try {
            workerContainer.addEventListener('controllerchange', function () { notePixelsRead(); });
            if (controlledByAServiceWorker())
                notePixelsRead();
            workerContainer.getRegistrations().then(function (registrations) {
                if (registrations.length)
                    notePixelsRead();
            }, function () {});
        } catch (error) {
        }
    }
    var topLayerHeld = new Set();
    function wholeNeeded() {
        return tampered || styleUnread || constructedPainter || changedAfterPass || pixelsRead || secretTextUnsure
            || xhtmlInXml || discsUnread() || realmsUnproven();
    }
    // A realm of this origin that Tandrel's script in the page's world did
    // not open before the page could reach it (a `javascript:` frame's, one
    // found late) lends the page an attachShadow that no one watches: a
    // closed root it makes on any element of any document of the origin is
    // out of every reach. Each realm the page can reach is asked (the
    // page's world answers by cancelling the event, whose name holds a key
    // no page script knows, so none can answer it). One that says it was
    // opened late holds this document whole and blanks its pins for good
    // (the page may keep that realm's attachShadow after the frame is gone);
    // one not opened yet holds it only until a later pass finds it opened.
    var realmKey = "__TANDREL_REALM_KEY__";
    var realmKeyMade = /^[0-9a-f]{64}$/.test(realmKey);
    var realmKnownWord = 'tandrel-realm-known-' + realmKey;
    var realmEarlyWord = 'tandrel-realm-early-' + realmKey;
    // Said by a realm whose page put back a host Tandrel took out with its
    // root (shadow-roots.js).
    var realmLateWord = 'tandrel-realm-late-' + realmKey;
    var realmsLate = false;
    function asked(view, word) {
        return !view.dispatchEvent(new Event(word, { cancelable: true }));
    }
    // 'early', 'late' or 'unknown' (not opened yet, or not answering).
    function realmState(view) {
        try {
            void view.document;
        } catch (error) {
            return 'early'; // another origin's: the page cannot reach its realm
        }
        if (!realmKeyMade)
            return 'unknown';
        try {
            if (asked(view, realmLateWord))
                return 'late';
            if (!asked(view, realmKnownWord))
                return 'unknown';
            return asked(view, realmEarlyWord) ? 'early' : 'late';
        } catch (error) {
            return 'unknown';
        }
    }
    // The realms asked are every one the page can reach: the frames of each
    // window by index, and every frame element of its document and of the
    // shadow roots in it (which no index reaches), nested, read with this
    // world's own getters, which no page script changes.
    function realmsUnproven() {
        if (realmsLate)
            return true;
        var pending = [window.top];
        var asked = new Set();
        var unsure = false;
        for (var seen = 0; pending.length; ++seen) {
            var view = pending.pop();
            if (asked.has(view))
                continue;
            asked.add(view);
            var state = seen > 512 ? 'unknown' : realmState(view);
            if (state === 'late') {
                realmsLate = true;
                return true;
            }
            if (state !== 'early') {
                unsure = true;
                continue;
            }
            try {
                for (var i = 0; i < view.length; ++i)
                    pending.push(view[i]);
            } catch (error) {
                unsure = true;
            }
            var framed = [];
            try {
                framed = frameElements(view.document);
            } catch (error) {
                continue; // another origin's: its own copy of this script asks its frames
            }
            framed.forEach(function (element) {
                var inner = null;
                try {
                    inner = element.contentWindow || null;
                } catch (error) {
                }
                if (inner)
                    pending.push(inner);
            });
        }
        return unsure;
    }
    function holdWhole(everyFrame) {
        var root = document.documentElement;
        if (wholePageHeld && wholePageHeld !== root)
            releaseUnlessHeld(wholePageHeld);
        wholePageHeld = root;
        if (!root)
            return;
        // Text taller than the view shows a piece of a glyph at most.
        var whole = wholeBlur(Math.min(renderedTextHeight(root),
            Math.max(window.innerWidth, window.innerHeight)));
        wholeDeclarations = whole;
        holdStyle(root, whole, everyFrame);
        var now = new Set();
        Array.prototype.forEach.call(document.querySelectorAll('dialog[open], :fullscreen'), function (element) {
            now.add(element);
            holdStyle(element, whole, everyFrame);
        });
        topLayerHeld.forEach(function (element) {
            if (!now.has(element))
                releaseUnlessHeld(element);
        });
        topLayerHeld = now;
    }
    function releaseWhole() {
        if (wholePageHeld)
            releaseUnlessHeld(wholePageHeld);
        wholePageHeld = null;
        topLayerHeld.forEach(releaseUnlessHeld);
        topLayerHeld = new Set();
    }
    function releaseUnlessHeld(element) {
        if (!heldImages.has(element) && !heldFields.has(element) && !unreachableHosts.has(element)
            && !element.matches(frameSelector))
            releaseBlur(element);
    }
    function holdBlur(frame, everyFrame) {
        if (maskOn && !confirmedFrames.has(frame))
            holdStyle(frame, boxBlur(frame), everyFrame);
    }
    var fieldSelector = secretFieldSelector + ', [data-private], [data-tandrel-private]';
    var heldFields = new Set();
    // `everyFrame` once an animation frame; else bounded (a page may fight).
    var textSecurityFields = 'input, textarea, [contenteditable]';
    // A secret field's text is hidden however the page paints it, not only
    // by its colours: its stroke, its selection's fill, a pseudo-element's
    // paint or size, a shadow, a clip of the background to the glyphs. The
    // blur is sized from the text as drawn (a first line, a transform or a
    // font inside may draw it far larger than the field's own font), and a
    // field with no box of its own (`display: contents`) is given one, since
    // a filter needs a box to blur.
    var fieldHolds = new WeakMap();
    // The blur's width from the text's size, held in a property of the
    // element's own that only this script names (its descendants inherit
    // it), so that the filter itself never changes.
    var textSizeName = '--tandrel-text-' + randomWord();
    var sizedFilter = 'blur(max(6px, 0.3em, var(' + textSizeName + ', 0px)))';
    var sizeAsked = new WeakMap();
    function keepSize(element, held) {
        var saved = savedStyles.get(element);
        var style = element.style;
        var value = held[textSizeName];
        if (!saved || !style || !value || sizeAsked.get(element) === value)
            return;
        var now = style.getPropertyValue(textSizeName);
        if (now !== saved.held[textSizeName])
            return; // taken away: put back by the next hold
        if (now.trim() !== value) {
            style.setProperty(textSizeName, value, 'important');
            saved.held[textSizeName] = style.getPropertyValue(textSizeName);
        }
        sizeAsked.set(element, value);
    }
    function fieldHoldOf(field, measure) {
        if (!measure)
            return fieldHolds.get(field) || fieldBlur;
        var held = clippedToText(field, Object.assign({}, fieldBlur));
        held.filter = sizedFilter;
        var tallest = renderedTextHeight(field);
        var saved = savedStyles.get(field);
        var display = '';
        try {
            display = getComputedStyle(field).display;
        } catch (error) {
        }
        // An inline field's own box holds a first letter or line drawn in
        // the style of an element around it.
        if (display === 'inline') {
            Array.prototype.forEach.call(field.getClientRects(), function (rect) {
                tallest = Math.max(tallest, rect.height);
            });
        }
        // In steps, so that a text that grows a little is not set again each drawing.
        held[textSizeName] = Math.ceil(tallest * 0.3 / 4) * 4 + 'px';
        if (display === 'contents' || (saved && 'display' in saved.held))
            held.display = 'inline-block';
        fieldHolds.set(field, held);
        return held;
    }
    // A background clipped to the glyphs draws the text in its colours: it
    // is not drawn while held.
    function clippedToText(element, held) {
        try {
            var style = getComputedStyle(element);
            if (/text/.test(style.getPropertyValue('background-clip') + style.getPropertyValue('-webkit-background-clip'))) {
                held['background-image'] = 'none';
                held['background-color'] = 'transparent';
            }
        } catch (error) {
        }
        return held;
    }
    // The height of the tallest piece of text drawn under `field`, its
    // shadow roots' text included (the field's blur blurs what they draw),
    // in the view's pixels; past a bound of text pieces, as tall as the field.
    var textPiecesRead = 256;
    function renderedTextHeight(field) {
        var tallest = 0;
        try {
            var roots = [field].concat(shadowRootsUnder(field));
            var range = document.createRange();
            var count = 0;
            for (var r = 0; r < roots.length; ++r) {
                var walker = document.createTreeWalker(roots[r], NodeFilter.SHOW_TEXT);
                for (var node = walker.nextNode(); node; node = walker.nextNode()) {
                    if (++count > textPiecesRead)
                        return Math.max(tallest, field.getBoundingClientRect().height, 160);
                    if (!node.data.trim())
                        continue;
                    range.selectNodeContents(node);
                    var rects = range.getClientRects();
                    for (var i = 0; i < rects.length; ++i)
                        tallest = Math.max(tallest, rects[i].height);
                }
            }
        } catch (error) {
            return 160;
        }
        return tallest;
    }
    // The pseudo-elements the mask's own rules hold for a secret field and
    // whatever is inside it; each in a rule of its own, since a selector
    // list with one the engine does not know is dropped whole.
    var heldTextPseudos = ['selection', 'first-line', 'first-letter', 'before', 'after', 'marker', 'target-text'];
    function secretTextPseudoRules() {
        var fields = ':is(' + secretFieldSelector + ', [data-private], [data-tandrel-private])';
        var outweigh = ':not(#tandrel-a):not(#tandrel-b)';
        return heldTextPseudos.map(function (pseudo) {
            var sized = pseudo === 'first-line' || pseudo === 'first-letter';
            return fields + outweigh + '::' + pseudo + ', ' + fields + ' ' + outweigh + '::' + pseudo
                + ' { color: transparent !important; -webkit-text-fill-color: transparent !important; '
                + '-webkit-text-stroke-width: 0 !important; -webkit-text-stroke-color: transparent !important; '
                + 'text-shadow: none !important; transition: none !important; '
                + (sized ? 'font-size: inherit !important; ' : '') + '}\n';
        }).join('');
    }
    // Pseudo-elements that never draw a field's text.
    var textlessPseudo = /^(placeholder|-webkit-input-placeholder|-webkit-scrollbar[-\w]*|-webkit-resizer|backdrop|file-selector-button|-webkit-file-upload-button|-webkit-calendar-picker-indicator|-webkit-inner-spin-button|-webkit-outer-spin-button|-webkit-search-cancel-button|-webkit-search-decoration|-webkit-details-marker|-webkit-clear-button)$/i;
    // A declaration that may draw text or change its size or place.
    var paintsText = /(^|[;\s{])(color|-webkit-text-fill-color|-webkit-text-stroke[\w-]*|text-shadow|font[\w-]*|zoom|transform|scale|translate|rotate|background-clip|-webkit-background-clip|paint-order|fill|stroke[\w-]*|all|text-decoration[\w-]*|text-emphasis[\w-]*|-webkit-text-emphasis[\w-]*|animation[\w-]*|transition[\w-]*|letter-spacing|line-height|--[\w-]*)\s*:|var\s*\(|env\s*\(/i;
    // Whether a rule of the page may paint a secret field's text through a
    // pseudo-element where the mask's own rules cannot be sure to win: an
    // important declaration (a layer of the page, or a more specific
    // selector, outweighs the mask's), a pseudo-element the mask does not
    // hold, or a first line or letter of an element the field is inside
    // (its text is drawn in that pseudo-element's style). Then the whole
    // document is blurred while it applies.
    var secretTextUnsure = false;
    function pseudoElementsPaintSecretText(roots, found) {
        if (!heldFields.size)
            return false;
        var around = new Set();
        heldFields.forEach(function (field) {
            for (var at = field.parentNode; at; at = at.parentNode || at.host) {
                if (at.nodeType === 1)
                    around.add(at);
            }
        });
        var pseudoName = /::([-\w]+)|:(before|after|first-line|first-letter)\b/gi;
        return roots.some(function (root, index) {
            return found[index].rules.some(function (rule) {
                var text = rule.style ? rule.style.cssText : '';
                if (!paintsText.test(text))
                    return false;
                var names = [];
                var match;
                pseudoName.lastIndex = 0;
                while ((match = pseudoName.exec(rule.selectorText)))
                    names.push((match[1] || match[2]).toLowerCase());
                names = names.filter(function (name) { return !textlessPseudo.test(name); });
                if (!names.length)
                    return false;
                var important = /!\s*important/i.test(text);
                var unheld = names.some(function (name) { return heldTextPseudos.indexOf(name) < 0; });
                var ofLines = names.some(function (name) { return name === 'first-line' || name === 'first-letter'; });
                return Array.prototype.some.call(elementsStyledBy(root, rule), function (element) {
                    if (heldFields.has(element))
                        return important || unheld;
                    return ofLines && around.has(element);
                });
            });
        });
    }
    function holdFieldBlurs(everyFrame) {
        if (!maskOn)
            return;
        var roots = [document].concat(shadowRootsUnder(document));
        var now = new Set();
        // A field inside a held one is held with it, sized by its text.
        function holdWithInsides(field) {
            if (now.has(field))
                return;
            var held = fieldHoldOf(field, true);
            now.add(field);
            holdStyle(field, held, everyFrame);
            keepSize(field, held);
            // What is inside is held too, with the field's sized blur.
            var inside = Object.assign({}, held);
            delete inside.display;
            Array.prototype.forEach.call(field.querySelectorAll('*'), function (element) {
                now.add(element);
                var own = clippedToText(element, Object.assign({}, inside));
                fieldHolds.set(element, own);
                holdStyle(element, own, everyFrame);
                keepSize(element, own);
            });
        }
        roots.forEach(function (root) {
            Array.prototype.forEach.call(root.querySelectorAll(fieldSelector), holdWithInsides);
        });
        // A field no longer secret shows as the page styles it.
        // A field drawn as discs by a style sheet (or inherited): as secret.
        // (Where a dropped rule may draw discs, the whole document is held.)
        roots.forEach(function (root) {
            Array.prototype.forEach.call(root.querySelectorAll(textSecurityFields), function (field) {
                if (now.has(field) || !textSecured(field))
                    return;
                holdWithInsides(field);
            });
        });
        heldFields.forEach(function (field) {
            if (!now.has(field))
                releaseBlur(field);
        });
        heldFields = now;
        holdUnreachableHosts(everyFrame);
    }
    // Whether the document holds a field read as secret (or may draw any
    // text as discs), asked by Tandrel before it records a console line and
    // told by every frame as it changes: a line from a page holding one may
    // quote its value in any form, so Tandrel keeps none of its text.
    function secretFieldsHeld() {
        var secret = true;
        try {
            secret = discsUnread() || [document].concat(shadowRootsUnder(document)).some(function (root) {
                return !!root.querySelector(fieldSelector)
                    || Array.prototype.some.call(root.querySelectorAll(textSecurityFields), textSecured);
            });
        } catch (error) {
        }
        // Until it is loaded, a sheet that draws discs may be still to come.
        return { document: documentId, secret: secret, reported: document.readyState === 'complete' };
    }
    var toldSecretFields = '';
    function tellSecretFields() {
        var text = JSON.stringify(secretFieldsHeld());
        if (text === toldSecretFields)
            return;
        toldSecretFields = text;
        say(secretFieldsWord, text);
    }
    ['input', 'change'].forEach(function (name) {
        window.addEventListener(name, function () { tellSecretFields(); }, true);
    });
    document.addEventListener('DOMContentLoaded', function () { tellSecretFields(); });
    window.addEventListener('load', function () { tellSecretFields(); });
    function releaseFieldBlurs() {
        heldFields.forEach(releaseBlur);
        heldFields = new Set();
        unreachableHosts.forEach(releaseBlur);
    }
    // Hosts of a shadow root out of this script's reach: the page's own
    // attachShadow makes every root open underneath (shadow-roots.js), but
    // the parser makes a root from a `<template shadowroot>` itself, and
    // closed ones inside it unseen. Such a host is blurred whole while the
    // mask is on. Watched from the
    // document's creation, masked or not, since the template is gone once
    // its root is made.
    var unreachableHosts = new Set();
    function noteDeclaredRoots(records) {
        records.forEach(function (record) {
            if (record.type !== 'childList' || !record.target || record.target.nodeType !== 1)
                return;
            Array.prototype.forEach.call(record.addedNodes, function (node) {
                if (node.nodeType === 1 && node.localName === 'template'
                    && (node.hasAttribute('shadowroot') || node.hasAttribute('shadowrootmode')))
                    unreachableHosts.add(record.target);
                // A host the page's world put back without the root the
                // parser made it (shadow-roots.js): read as the host was.
                if (node.nodeType === 1 && node.hasAttribute('data-tandrel-unseen-root'))
                    unreachableHosts.add(node);
            });
        });
        holdUnreachableHosts(false);
    }
    function holdUnreachableHosts(everyFrame) {
        if (!maskOn)
            return;
        // Open or closed: the parser makes the roots inside a declared one
        // before it is in the page, so none of them was watched.
        unreachableHosts.forEach(function (host) {
            holdStyle(host, frameBlur, everyFrame);
        });
    }
    var declaredRootWatch = new MutationObserver(noteDeclaredRoots);
    var declaredRootsWatched = { childList: true, subtree: true };
    declaredRootWatch.observe(document, declaredRootsWatched);
    // An image drawn from SVG paints the fields of its foreignObject with
    // their values, and no script runs inside it to mask them: an element
    // that shows one (an <img>, <input type=image>, a poster, an SVG
    // <image>/<feImage>/<use> of another document, any url() its style or
    // its ::before/::after paint) is blurred whole, unless every image it
    // shows is proven free of markup: a raster type, or an SVG whose text
    // holds nothing that draws a field or another image. A served image is
    // fetched to learn its type and text; until that answers, or when it
    // cannot (another origin), the element stays blurred.
    var imageVerdicts = new Map();
    var heldImages = new Set();
    var rasterTypes = /^image\/(png|apng|jpeg|pjpeg|jpg|gif|webp|avif|bmp|x-ms-bmp|x-icon|vnd\.microsoft\.icon)$/;
    // The text is read as UTF-8 (or bytes as Latin-1): one the engine may
    // read otherwise (a byte order mark, NUL bytes of UTF-16, an encoding
    // declared) proves nothing.
    function svgIsInert(text) {
        if (/[\x00-\x08\x0e-\x1f\ufeff\ufffd\u00fe\u00ff]|encoding\s*=/i.test(text))
            return false;
        return !/foreignobject|image|data:|url\s*\(|@import|\\|&#|<!|href\s*=\s*["']?[^#"'\s]/i.test(text);
    }
    // A charset named other than UTF-8 or ASCII.
    function namesAnotherCharset(header) {
        var match = /charset\s*=\s*["']?([^;"'\s]*)/i.exec(header);
        return !!match && !/^(utf-?8|us-ascii|ascii)$/i.test(match[1]);
    }
    function dataUrlVerdict(url) {
        var comma = url.indexOf(',');
        if (comma < 0)
            return 'unsafe';
        var header = url.slice(5, comma).replace(/\s+/g, '').toLowerCase();
        var parts = header.split(';');
        var type = parts[0];
        if (rasterTypes.test(type))
            return 'inert';
        if (namesAnotherCharset(header))
            return 'unsafe';
        var body = url.slice(comma + 1);
        var hash = body.indexOf('#');
        if (hash >= 0)
            body = body.slice(0, hash);
        try {
            body = decodeURIComponent(body);
            if (parts.indexOf('base64') > 0)
                body = atob(body.replace(/\s+/g, ''));
        } catch (error) {
            return 'unsafe';
        }
        return svgIsInert(body) ? 'inert' : 'unsafe';
    }
    function imageVerdict(url) {
        if (!url)
            return 'inert';
        if (url === drawnByScript)
            return 'unsafe';
        if (/^\s*data:/i.test(url))
            return dataUrlVerdict(url.trim());
        var absolute;
        try {
            absolute = new URL(url, document.baseURI).href;
        } catch (error) {
            return 'unsafe';
        }
        if (imageVerdicts.has(absolute))
            return imageVerdicts.get(absolute);
        imageVerdicts.set(absolute, 'pending');
        // What the engine itself was answered, from its cache: a server may
        // answer a request of ours otherwise than the image's. Not cached
        // (yet, or never): blurred, asked again a little later.
        function askLater() {
            setTimeout(function () {
                if (imageVerdicts.get(absolute) === 'pending')
                    imageVerdicts.delete(absolute);
            }, 250);
        }
        // A blob's bytes were made by script (a canvas's, a recorder's):
        // pixels no mask read.
        if (/^blob:/i.test(absolute)) {
            imageVerdicts.set(absolute, 'unsafe');
            return 'unsafe';
        }
        try {
            if (new URL(absolute).origin !== location.origin) {
                imageVerdicts.set(absolute, 'unsafe');
                return 'unsafe';
            }
        } catch (error) {
            imageVerdicts.set(absolute, 'unsafe');
            return 'unsafe';
        }
        try {
            fetch(absolute, { credentials: 'same-origin', cache: 'only-if-cached', mode: 'same-origin' })
                .then(function (response) {
                    var header = response.headers.get('content-type') || '';
                    var type = header.split(';')[0].trim().toLowerCase();
                    if (!response.ok)
                        return response.status === 504 ? 'pending' : 'unsafe';
                    if (rasterTypes.test(type))
                        return 'inert';
                    if (namesAnotherCharset(header))
                        return 'unsafe';
                    return response.text().then(function (text) { return svgIsInert(text) ? 'inert' : 'unsafe'; });
                })
                .then(function (verdict) {
                    imageVerdicts.set(absolute, verdict);
                    if (verdict === 'pending')
                        askLater();
                }, function () {
                    askLater();
                });
        } catch (error) {
            imageVerdicts.set(absolute, 'unsafe');
        }
        return 'pending';
    }
    // Pixels a script drew, which no reading of markup can tell free of a
    // field (an SVG's foreignObject drawn into a canvas shows its fields
    // with their values): a canvas of any kind (2D, WebGL, a bitmap's, one
    // handed to a worker), a video whose source a script made (a stream, a
    // blob, a data: address), and an image a worklet paints. Each is
    // blurred whole while the mask is on.
    var drawnByScript = '\u0000drawn-by-script';
    function showsScriptDrawnPixels(element) {
        var name = element.localName;
        if (name === 'canvas')
            return true;
        if (name !== 'video' && name !== 'audio')
            return false;
        try {
            if (element.srcObject)
                return true;
        } catch (error) {
            return true;
        }
        var sources = [element.currentSrc || '', element.getAttribute('src') || ''];
        Array.prototype.forEach.call(element.querySelectorAll('source'), function (source) {
            sources.push(source.getAttribute('src') || '');
        });
        return sources.some(function (source) { return /^\s*(blob|data|mediasource|mediastream):/i.test(source); });
    }
    // A painted value whose image is made by anything but an address the
    // mask reads or a gradient (paint(), element(), -webkit-canvas(), a
    // string in image-set()) is drawn by script.
    var readableImageFunctions = /^(-webkit-|-moz-)?(repeating-)?(linear|radial|conic)-gradient$|^-webkit-gradient$|^(rgba?|hsla?|hwb|lab|lch|oklab|oklch|color|color-mix|light-dark|calc|min|max|clamp|counters?|attr|(-webkit-)?image-set|local|format|steps|cubic-bezier)$/i;
    function drawsByScript(value) {
        var rest = value.replace(/url\(\s*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^)\s]*)\s*\)/g, 'url()');
        var names = rest.match(/[-\w]+(?=\()/g) || [];
        if (names.some(function (name) { return !readableImageFunctions.test(name); }))
            return true;
        // An image-set's options given as bare strings are addresses too.
        var sets = /image-set\(([^()]|\([^()]*\))*\)/gi;
        var match;
        while ((match = sets.exec(rest))) {
            if (/["']/.test(match[0]))
                return true;
        }
        return false;
    }
    // What paints an image in the page. A cursor is drawn by the display, not
    // the page, so no blur of the page would hide it; an inherited
    // list-style-image paints only on a list item.
    var paintedUrlProperties = ['background-image', 'border-image-source', 'mask-image', '-webkit-mask-image',
        'mask-border-source', '-webkit-mask-box-image-source', 'content'];
    function urlsIn(value, into) {
        var pattern = /url\(\s*(?:"((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)'|([^)\s]*))\s*\)/g;
        var match;
        while ((match = pattern.exec(value)))
            into.push((match[1] || match[2] || match[3] || '').replace(/\\(.)/g, '$1'));
    }
    // `pseudos`: whether its pseudo-elements' styles are looked at too.
    // What the element itself shows (read anew each time: a script sets a
    // video's stream or an image's chosen source with no change of markup),
    // and what its style paints (`cached`: as last read, while no style
    // may have changed since).
    function imagesShownBy(element, pseudos, cached) {
        var urls = [];
        var name = element.localName;
        if (name === 'img')
            urls.push(element.currentSrc || element.src || '');
        else if (name === 'input' && (element.getAttribute('type') || '').toLowerCase() === 'image')
            urls.push(element.src || '');
        else if (name === 'video' && element.getAttribute('poster'))
            urls.push(element.poster);
        else if (element.namespaceURI === 'http://www.w3.org/2000/svg'
            && (name === 'image' || name === 'feImage' || name === 'use')) {
            var href = element.getAttribute('href') || element.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
            if (href && !(name === 'use' && href.trim().charAt(0) === '#'))
                urls.push(href);
        }
        if (showsScriptDrawnPixels(element))
            urls.push(drawnByScript);
        // An SVG animation of an address shows what no attribute says.
        if (element.namespaceURI === 'http://www.w3.org/2000/svg' && /^(animate|set)$/.test(name)
            && /href/i.test(element.getAttribute('attributeName') || ''))
            urls.push(drawnByScript);
        var known = cached ? styleReadings.get(element) : null;
        if (known && known.generation === styleGeneration && known.pseudos === pseudos)
            return urls.concat(known.urls);
        var painted = imagesPaintedBy(element, pseudos);
        // What an animation shows now is not kept: once it ends the
        // element shows its style as before.
        if (cached)
            styleReadings.set(element, { generation: styleGeneration, pseudos: pseudos, urls: painted });
        return urls.concat(painted);
    }
    // What an element's style paints changes only with a change the mask
    // hears of: the markup (its observer), a style sheet's object model
    // (Tandrel's script in the page's world marks the root), or a style
    // sheet or shadow root that was not there at the last pass (a sheet that
    // arrives late, an import read). A rule that holds a state or a
    // condition (pointer, focus, a box checked by script, a media feature, a
    // container's size) is read as if it always applied, and what runs an
    // animation is read every time, so neither needs to be heard. Between
    // such changes each element's reading is kept.
    var styleGeneration = 0;
    var styleReadings = new WeakMap();
    function styleMayHaveChanged() {
        ++styleGeneration;
    }
    function imagesPaintedBy(element, pseudos) {
        var urls = [];
        var own = getComputedStyle(element);
        var styled = !pseudos ? [null] : own.display === 'list-item' ? [null, '::before', '::after', '::marker']
                                                                    : [null, '::before', '::after'];
        styled.forEach(function (pseudo) {
            var style = pseudo ? getComputedStyle(element, pseudo) : own;
            // The list-style-image an element inherits is drawn as its
            // marker once anything makes it a list item (a state, a
            // condition, a class): read whatever it is shown as now.
            paintedUrlProperties.concat(['list-style-image']).forEach(function (property) {
                var value = style.getPropertyValue(property);
                if (value && value.indexOf('url(') >= 0)
                    urlsIn(value, urls);
                if (value && value.indexOf('(') >= 0 && drawsByScript(value))
                    urls.push(drawnByScript);
            });
        });
        return urls;
    }
    // Pseudo-elements other than ::before and ::after (::first-line,
    // ::first-letter, the scroll bar's parts, ::placeholder, ::marker...)
    // paint images too, and no computed style of the element tells of all of
    // them: every style rule that gives one an image not proven free of
    // markup blurs the elements it styles whole. A sheet whose rules cannot
    // be read, or a rule whose elements cannot be told, blurs the whole
    // document while it applies.
    var pseudoElementPattern = /::[-a-z]+(\([^)]*\))?|:(before|after|first-line|first-letter)\b/i;
    // The style rules under `root` that style a pseudo-element; `complete`
    // is false when a sheet cannot be read (another origin's) or a rule
    // reaches across shadow roots, so any element's may be styled.
    function pseudoElementRules(root) {
        var found = { rules: [], paintRules: [], complete: true, sheets: [] };
        function fromSheet(sheet, depth, conditional) {
            found.sheets.push(sheet);
            var rules;
            try {
                rules = sheet.cssRules;
            } catch (error) {
                found.complete = false; // the engine keeps another origin's rules from every script
                return;
            }
            var media = 0;
            try {
                media = sheet.media ? sheet.media.length : 0;
            } catch (error) {
            }
            fromRules(rules, depth, conditional || media > 0);
        }
        // `conditional`: inside a rule or sheet that applies on a condition
        // (media, a container's size, support, a layer or scope, nesting).
        function fromRules(rules, depth, conditional) {
            if (!rules)
                return;
            if (depth > 8) {
                found.complete = false;
                return;
            }
            Array.prototype.forEach.call(rules, function (rule) {
                if (rule.styleSheet)
                    fromSheet(rule.styleSheet, depth + 1, true);
                else if (rule.type === 3)
                    found.complete = false; // an import not (yet) read
                if (rule.cssRules)
                    fromRules(rule.cssRules, depth + 1, true);
                var paints = rule.selectorText && rule.style && mayPaintAnImage.test(rule.style.cssText);
                if (paints)
                    found.paintRules.push(rule);
                // A rule for a pseudo-element, or one that holds a state or
                // a condition, is read as styling every element it may match.
                if (rule.selectorText && (pseudoElementPattern.test(rule.selectorText)
                    || holdsAState.test(rule.selectorText) || (conditional && paints))) {
                    found.rules.push(rule);
                    if (/::(part|slotted)\b|:host\b/i.test(rule.selectorText))
                        found.complete = false;
                }
            });
        }
        pageSheetsOf(root).forEach(function (sheet) { fromSheet(sheet, 0, false); });
        return found;
    }
    // What a rule must say for an element it matches to show an image: any
    // image property or function, a value taken from elsewhere (a custom
    // property, the parent, an animation) or an inherited list image.
    var mayPaintAnImage = /url\s*\(|image|element\s*\(|paint\s*\(|var\s*\(|env\s*\(|attr\s*\(|inherit|unset|revert|animation|list-style|\\/i;
    // The elements under `root` whose computed style may show an image: those
    // a rule that may paint one matches (and, for an inherited list image,
    // their subtrees), those with a style or background attribute, images,
    // inputs, videos and SVG drawings, and whatever runs an animation. Null
    // when that cannot be told (a rule across shadow roots, an unreadable
    // selector): then every element is read.
    function imageCandidates(root, paintRules, acrossRoots) {
        var found = new Set();
        function addAll(list) {
            for (var i = 0; i < list.length; ++i)
                found.add(list[i]);
        }
        for (var r = 0; r < paintRules.length; ++r) {
            var rule = paintRules[r];
            if (/::(part|slotted)\b|:host/i.test(rule.selectorText))
                return null;
            var matched;
            try {
                matched = root.querySelectorAll(originatingSelector(rule.selectorText));
            } catch (error) {
                return null;
            }
            addAll(matched);
            if (/list-style|inherit|unset|revert/i.test(rule.style.cssText)) {
                if (acrossRoots)
                    return null;
                for (var m = 0; m < matched.length; ++m)
                    addAll(matched[m].querySelectorAll('*'));
            }
        }
        addAll(root.querySelectorAll('[style], [background], img, input[type=image i], video, audio, canvas, svg, '
            + 'svg *'));
        // A style attribute that hands an image down (a list image, a value
        // taken by a keyword): its subtree too.
        var handsDown = root.querySelectorAll('[style*="list-style" i], [style*="inherit" i], [style*="unset" i], '
            + '[style*="revert" i], [style*="var(" i]');
        if (handsDown.length && acrossRoots)
            return null;
        for (var h = 0; h < handsDown.length; ++h)
            addAll(handsDown[h].querySelectorAll('*'));
        return found;
    }
    // The elements `rule` styles a pseudo-element of (the whole document
    // when its selector cannot be read).
    function elementsStyledBy(root, rule) {
        try {
            return root.querySelectorAll(originatingSelector(rule.selectorText));
        } catch (error) {
            return [document.documentElement];
        }
    }
    // States a page or a person changes with no change of the markup (a
    // box checked, a value typed, the address's fragment, the pointer): a
    // rule that holds one may match between the pass and the drawing.
    // Every pseudo-class counts as one but those that follow the markup
    // alone (the engine knows more than any list: `:-webkit-full-screen-
    // ancestor`, a custom element's `:state(x)` or `:--x`, ...).
    var markupOnly = 'not|is|where|matches|-webkit-any|has|nth-child|nth-last-child|nth-of-type|'
        + 'nth-last-of-type|first-child|last-child|only-child|first-of-type|last-of-type|only-of-type|empty|root|'
        + 'scope|lang|dir|host|host-context|before|after|first-line|first-letter';
    var stateSource = '(?<!:):(?!:)(?!(?:' + markupOnly + ')(?![-\\w]))-*[_a-zA-Z][-\\w]*(\\([^()]*\\))?';
    var userStates = new RegExp(stateSource, 'gi');
    var holdsAState = new RegExp(stateSource, 'i');
    // The selector with each compound's pseudo-element (and what follows it) cut off.
    function originatingSelector(selectorText) {
        var parts = [];
        var depth = 0;
        var start = 0;
        for (var i = 0; i <= selectorText.length; ++i) {
            var c = selectorText.charAt(i);
            if (c === '(')
                ++depth;
            else if (c === ')')
                --depth;
            if (i === selectorText.length || (c === ',' && depth === 0)) {
                var part = selectorText.slice(start, i);
                var match = pseudoElementPattern.exec(part);
                if (match)
                    part = part.slice(0, match.index);
                // A state changed between this pass and the drawing matches
                // as if it held, and as if it did not.
                // Cut out of a quoted or escaped name, it could match less:
                // such a part styles every element.
                if (/["'\\]/.test(part) && holdsAState.test(part))
                    part = '*';
                part = part.replace(/:not\(([^()]*)\)/gi, function (whole, inside) {
                    return holdsAState.test(inside) ? '' : whole;
                }).replace(userStates, '').trim();
                parts.push(!part || /[>+~]$/.test(part) ? (part || '') + ' *' : part);
                start = i + 1;
            }
        }
        return parts.join(', ');
    }
    // Adds to `into` the elements a rule gives a pseudo-element image not
    // proven free of markup.
    function pseudoElementPainters(root, rules, into) {
        rules.forEach(function (rule) {
            var painter = !ruleProvenInert(rule);
            passRules.push({ root: root, selector: originatingSelectorOrNull(rule), painter: painter });
            if (painter)
                Array.prototype.forEach.call(elementsStyledBy(root, rule), function (element) { into.add(element); });
        });
    }
    // The pseudo-element rules the last pass read, with where they apply and
    // whether they paint an image not proven free of markup.
    var passRules = [];
    function originatingSelectorOrNull(rule) {
        try {
            var selector = originatingSelector(rule.selectorText);
            document.createDocumentFragment().querySelector(selector);
            return selector;
        } catch (error) {
            return null;
        }
    }
    // An image property given by a keyword takes the parent's image, or
    // one of a rule below (a lower layer's, the sheet's before this one).
    var takesAnImageFromElsewhere = /(^|[;\s{])(background|border-image|-webkit-border-image|mask|-webkit-mask|list-style|content|-webkit-box-reflect|all)[\w-]*\s*:[^;]*\b(inherit|unset|revert|revert-layer)\b/i;
    var paintsAnImage = /(^|[;\s{])(background|border-image|-webkit-border-image|mask|-webkit-mask|list-style|content|-webkit-box-reflect|filter|animation|--)[\w-]*\s*:/i;
    function ruleProvenInert(rule) {
        var text = rule.style ? rule.style.cssText : '';
        var urls = [];
        urlsIn(text, urls);
        // A value the rule does not spell out (a custom property, an
        // animation's frames) for a property that paints is not proven free
        // of markup either.
        var shown = !/image-set\s*\(|image\s*\(|element\s*\(|paint\s*\(/i.test(text)
            && !(/var\s*\(|env\s*\(|attr\s*\(|animation|\\/i.test(text) && paintsAnImage.test(text))
            && !takesAnImageFromElsewhere.test(text);
        for (var i = 0; i < urls.length && shown; ++i)
            shown = imageVerdict(urls[i]) === 'inert';
        return shown;
    }
    // The style sheets and shadow roots the last pass read, in order.
    var sheetsRead = [];
    function sameItems(one, other) {
        if (one.length !== other.length)
            return false;
        for (var i = 0; i < one.length; ++i) {
            if (one[i] !== other[i])
                return false;
        }
        return true;
    }
    function holdImageBlurs() {
        if (!maskOn)
            return;
        var now = new Set();
        var painters = new Set();
        var roots = [document].concat(shadowRootsUnder(document));
        // Only a rule styles a pseudo-element: every rule is read, and only
        // the elements some rule styles one of have theirs looked at.
        var pseudoStyled = new Set();
        var everyRuleRead = true;
        var sheetsNow = [];
        var found = roots.map(function (root) {
            var rules = pseudoElementRules(root);
            everyRuleRead = everyRuleRead && rules.complete;
            sheetsNow.push(root);
            sheetsNow = sheetsNow.concat(rules.sheets);
            return rules;
        });
        styleUnread = !everyRuleRead;
        secretTextUnsure = pseudoElementsPaintSecretText(roots, found);
        // A sheet that arrived (a link's, an import's) or a root found since
        // the last pass: no reading is kept (no load event comes before the
        // drawing that first shows it).
        if (!sameItems(sheetsNow, sheetsRead)) {
            sheetsRead = sheetsNow;
            styleMayHaveChanged();
        }
        if (wholeNeeded()) {
            // Everything the page draws is under the whole blur.
            holdWhole(true);
            heldImages.forEach(function (element) {
                if (!confirmedFrames.has(element) && !heldFields.has(element) && !element.matches(frameSelector)
                    && !topLayerHeld.has(element) && element !== wholePageHeld)
                    releaseBlur(element);
            });
            heldImages = new Set();
            return;
        }
        if (wholePageHeld)
            releaseWhole();
        passRules = [];
        roots.forEach(function (root, index) {
            pseudoElementPainters(root, found[index].rules, painters);
            found[index].rules.forEach(function (rule) {
                Array.prototype.forEach.call(elementsStyledBy(root, rule), function (element) {
                    pseudoStyled.add(element);
                });
            });
        });
        painters.forEach(function (element) {
            if (!element)
                return;
            now.add(element);
            holdStyle(element, frameBlur, true);
        });
        // Only what may show an image is read: the candidates of each root,
        // the elements a pseudo-element rule styles and what is animated.
        var read = new Set(pseudoStyled);
        roots.forEach(function (root, index) {
            var candidates = imageCandidates(root, found[index].paintRules, roots.length > 1);
            (candidates || root.querySelectorAll('*')).forEach(function (element) { read.add(element); });
        });
        var animated = new Set();
        try {
            document.getAnimations().forEach(function (animation) {
                var target = animation.effect && animation.effect.target;
                if (target && target.nodeType === 1) {
                    read.add(target);
                    pseudoStyled.add(target);
                    animated.add(target);
                }
            });
        } catch (error) {
            styleMayHaveChanged();
            roots.forEach(function (root) {
                root.querySelectorAll('*').forEach(function (element) { read.add(element); });
            });
        }
        var paintedByReference = false;
        read.forEach(function (element) {
            var urls = imagesShownBy(element, pseudoStyled.has(element), !animated.has(element));
            var shown = true;
            for (var i = 0; i < urls.length && shown; ++i)
                shown = imageVerdict(urls[i]) === 'inert';
            if (shown)
                return;
            // Inside an inline SVG (an <image>, a filter's <feImage>) the whole drawing is held.
            var target = element;
            while (target.ownerSVGElement)
                target = target.ownerSVGElement;
            now.add(target);
            holdStyle(target, frameBlur, true);
            // What an SVG element draws, any element may paint by reference
            // (a filter, mask or clip, a pattern's fill, a marker, a <use>),
            // wherever it stands, an element in a foreignObject included:
            // the whole document is held while one is there.
            if (inAnSvg(element))
                paintedByReference = true;
        });
        if (paintedByReference)
            holdWhole(true);
        heldImages.forEach(function (element) {
            if (!now.has(element) && !confirmedFrames.has(element) && !heldFields.has(element)
                && !element.matches(frameSelector))
                releaseBlur(element);
        });
        heldImages = now;
    }
    function releaseImageBlurs() {
        heldImages.forEach(releaseBlur);
        heldImages = new Set();
    }
    // A frame's documents that it has left, or that stopped counting: none
    // of them confirms that frame again.
    var staleDocuments = new WeakMap();
    function unconfirm(frame, stale) {
        var id = confirmedFrames.get(frame);
        if (stale && id) {
            if (!staleDocuments.has(frame))
                staleDocuments.set(frame, new Set());
            staleDocuments.get(frame).add(id);
        }
        pendingChallenges.delete(frame);
        confirmedFrames.delete(frame);
        confirmedSinceLoad.delete(frame);
        if (frame.hasAttribute(confirmedAttribute))
            frame.removeAttribute(confirmedAttribute);
        holdBlur(frame);
    }
    function unconfirmAll() {
        frameElements(document).forEach(function (frame) { unconfirm(frame); });
    }
    // Open shadow roots take the mask's sheet too, and are watched like the
    // document: a secret field or a frame in one is masked as in the page.
    // A shadow root comes without a mutation of the document, so they are
    // looked for before every drawing while the mask is on.
    var maskedShadows = new WeakSet();
    function maskShadowRoots() {
        if (!maskOn || !maskSheet)
            return;
        shadowRootsUnder(document).forEach(function (shadow) {
            try {
                if (shadow.adoptedStyleSheets.indexOf(maskSheet) < 0)
                    shadow.adoptedStyleSheets = Array.from(shadow.adoptedStyleSheets).concat([maskSheet]);
            } catch (error) {
            }
            if (!maskedShadows.has(shadow)) {
                maskedShadows.add(shadow);
                declaredRootWatch.observe(shadow, declaredRootsWatched);
                frameElements(shadow).forEach(function (frame) { unconfirm(frame); });
                observer.observe(shadow, observedChanges);
            }
        });
    }
    // Between this script's pass in an animation frame and the drawing,
    // the page's later frame callbacks and resize observers still run: a
    // change they make is read by another pass before the drawing.
    var passedThisFrame = false;
    var afterDrawing = new MessageChannel();
    afterDrawing.port1.onmessage = function () { passedThisFrame = false; };
    // One loop at a time: a replaced document's may have been dropped, and
    // a new one is started then.
    var maskLoop = 0;
    function maskShadowRootsEveryFrame() {
        var loop = ++maskLoop;
        (function step() {
            if (!maskOn || loop !== maskLoop)
                return;
            checkDocument();
            maskPass();
            passedThisFrame = true;
            afterDrawing.port2.postMessage(0);
            requestAnimationFrame(step);
        })();
    }
    var passShadows = null;
    // The document's shadow roots as last found: a root comes with a change
    // the mask hears of (an element put in, or the page's attachShadow,
    // which marks the root), so they are looked for again only then.
    var shadowScan = null;
    // What the mask does before every drawing.
    function maskPass() {
        passShadows = null;
        if (!shadowScan || shadowScan.generation !== styleGeneration)
            shadowScan = { generation: styleGeneration, roots: shadowRootsUnder(document) };
        passShadows = shadowScan.roots;
        try {
            maskPassOnce();
        } finally {
            passShadows = null;
        }
    }
    function maskPassOnce() {
        changedAfterPass = false;
        if (sheetsTaken()) {
            holdTakenAway();
            restoreSheets();
        }
        reassertions = 0;
        maskShadowRoots();
        holdFieldBlurs(true);
        tellSecretFields();
        var root = document.documentElement;
        if (root && root.hasAttribute(restyledAttribute)) {
            styleMayHaveChanged();
            if (root.getAttribute(restyledAttribute) === 'constructed')
                constructedPainter = true;
        }
        if (!pixelsRead && controlledByAServiceWorker())
            notePixelsRead();
        holdImageBlurs();
        frameElements(document).forEach(function (frame) { holdBlur(frame, true); });
        if (wholeNeeded())
            holdWhole(true);
        // Read: the mark of a change comes off only now.
        if (root && root.hasAttribute(restyledAttribute))
            root.removeAttribute(restyledAttribute);
    }
    // The style put back when the page takes it away; a frame inserted,
    // moved or pointed elsewhere (a new document) blurred again; the mark on
    // an element that did not earn it taken off. Observer callbacks run
    // before the next paint.
    var observer = new MutationObserver(function (records) {
        if (!maskOn)
            return;
        if (records.length)
            styleMayHaveChanged();
        if (maskStyle && !maskStyle.isConnected)
            holdTakenAway();
        attachMaskStyle(false, true);
        var restyled = false;
        records.forEach(function (record) {
            if (record.type !== 'attributes' || record.attributeName !== confirmedAttribute)
                restyled = true;
            if (record.type === 'childList') {
                Array.prototype.forEach.call(record.addedNodes, function (node) {
                    frameElements(node).forEach(function (frame) { unconfirm(frame); });
                    if (!xhtmlInXml && parsedAsXml() && holdsXhtml(node))
                        noteXhtmlInXml();
                });
            } else if (record.type === 'attributes' && record.target.nodeType === 1) {
                var target = record.target;
                if (record.attributeName === confirmedAttribute) {
                    if (target.hasAttribute(confirmedAttribute) && !confirmedFrames.has(target))
                        target.removeAttribute(confirmedAttribute);
                } else if (record.attributeName === 'style') {
                    if (holdTaken(target))
                        holdTakenAway();
                    if (target.matches(frameSelector))
                        holdBlur(target);
                    if (heldFields.has(target))
                        holdStyle(target, fieldHoldOf(target));
                    if (target === wholePageHeld)
                        holdStyle(target, frameBlur);
                } else if (frameAttributes.indexOf(record.attributeName) >= 0 && target.matches(frameSelector)) {
                    unconfirm(target, true);
                }
            }
        });
        // Before this frame's pass, that pass reads the change; after it,
        // the change is read here before the drawing.
        if (restyled && passedThisFrame)
            readChangesAfterThePass(records);
        doubtVouchedPopups();
    });
    // A style sheet changed after the pass (its object model, a style
    // element, a linked sheet): the whole document is blurred until the next
    // pass has read it. An element changed (an attribute, a child): it and
    // what a rule may match anew because of it (its subtree, its following
    // siblings' subtrees) are read now, as the pass reads them.
    var changedAfterPass = false;
    function changesASheet(record) {
        var target = record.target;
        if (record.type === 'attributes' && record.attributeName === restyledAttribute)
            return target.hasAttribute(restyledAttribute);
        if (record.type === 'characterData')
            return !!target.parentNode && /^(style|link)$/i.test(target.parentNode.localName || '');
        if (record.type === 'attributes')
            return /^(style|link)$/i.test(target.localName || '');
        var touched = Array.from(record.addedNodes).concat(Array.from(record.removedNodes));
        return /^(style|link)$/i.test(target.localName || '') || touched.some(function (node) {
            return node.nodeType === 1 && (/^(style|link)$/i.test(node.localName)
                || !!(node.querySelector && node.querySelector('style, link')));
        });
    }
    function readChangesAfterThePass(records) {
        if (records.some(changesASheet)) {
            changedAfterPass = true;
            holdWhole(false);
            return;
        }
        var scopes = new Set();
        function withFollowing(node) {
            for (var at = node; at; at = at.nextSibling) {
                if (at.nodeType === 1)
                    scopes.add(at);
            }
        }
        records.forEach(function (record) {
            if (record.type === 'attributes' && record.attributeName !== confirmedAttribute)
                withFollowing(record.target);
            else if (record.type === 'childList') {
                Array.prototype.forEach.call(record.addedNodes, withFollowing);
                if (record.nextSibling)
                    withFollowing(record.nextSibling);
            }
        });
        var elements = new Set();
        scopes.forEach(function (scope) {
            if (!scope.isConnected)
                return;
            elements.add(scope);
            Array.prototype.forEach.call(scope.querySelectorAll('*'), function (element) { elements.add(element); });
        });
        elements.forEach(readElementAfterThePass);
    }
    function inAnSvg(element) {
        return element.namespaceURI === 'http://www.w3.org/2000/svg' || !!element.closest('svg');
    }
    function readElementAfterThePass(element) {
        if (element.matches(fieldSelector) || element.closest(fieldSelector)) {
            heldFields.add(element);
            holdStyle(element, fieldHoldOf(element));
        }
        var root = element.getRootNode();
        var pseudos = false;
        for (var i = 0; i < passRules.length; ++i) {
            var rule = passRules[i];
            if (rule.root !== root)
                continue;
            var matches = true;
            try {
                matches = rule.selector === null || element.matches(rule.selector);
            } catch (error) {
            }
            if (!matches)
                continue;
            pseudos = true;
            if (rule.painter) {
                heldImages.add(element);
                holdStyle(element, frameBlur);
                return;
            }
        }
        var urls = imagesShownBy(element, pseudos);
        for (var j = 0; j < urls.length; ++j) {
            if (imageVerdict(urls[j]) !== 'inert') {
                var target = element;
                while (target.ownerSVGElement)
                    target = target.ownerSVGElement;
                heldImages.add(target);
                holdStyle(target, frameBlur);
                // Painted by reference anywhere: whole until the next pass.
                if (inAnSvg(element)) {
                    changedAfterPass = true;
                    holdWhole(false);
                }
                return;
            }
        }
    }
    // What points a frame at another document.
    var frameAttributes = ['src', 'srcdoc', 'data', 'href', 'type'];
    // Every change: a class, an id or any attribute may make a rule match.
    var observedChanges = { childList: true, subtree: true, attributes: true, characterData: true };
    function observe() {
        observer.observe(document, observedChanges);
        maskedShadows = new WeakSet();
        maskShadowRootsEveryFrame();
    }
    // SHA-256 of an ASCII string, in hex.
    function sha256(ascii) {
        function rotate(value, amount) { return (value >>> amount) | (value << (32 - amount)); }
        var maxWord = Math.pow(2, 32);
        var hash = [], k = [], words = [], isComposite = {};
        var bitLength = ascii.length * 8;
        var primes = 0, i, j;
        for (var candidate = 2; primes < 64; candidate++) {
            if (!isComposite[candidate]) {
                for (i = 0; i < 313; i += candidate)
                    isComposite[i] = candidate;
                hash[primes] = (Math.pow(candidate, 0.5) * maxWord) | 0;
                k[primes++] = (Math.pow(candidate, 1 / 3) * maxWord) | 0;
            }
        }
        ascii += '\x80';
        while (ascii.length % 64 - 56)
            ascii += '\x00';
        for (i = 0; i < ascii.length; i++) {
            j = ascii.charCodeAt(i);
            if (j >> 8)
                return '';
            words[i >> 2] |= j << ((3 - i) % 4) * 8;
        }
        words[words.length] = (bitLength / maxWord) | 0;
        words[words.length] = bitLength;
        for (j = 0; j < words.length;) {
            var w = words.slice(j, j += 16);
            var oldHash = hash;
            hash = hash.slice(0, 8);
            for (i = 0; i < 64; i++) {
                var w15 = w[i - 15], w2 = w[i - 2], a = hash[0], e = hash[4];
                var temp1 = hash[7] + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25))
                    + ((e & hash[5]) ^ (~e & hash[6])) + k[i]
                    + (w[i] = i < 16 ? w[i] : (w[i - 16] + (rotate(w15, 7) ^ rotate(w15, 18) ^ (w15 >>> 3))
                        + w[i - 7] + (rotate(w2, 17) ^ rotate(w2, 19) ^ (w2 >>> 10))) | 0);
                var temp2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22))
                    + ((a & hash[1]) ^ (a & hash[2]) ^ (hash[1] & hash[2]));
                hash = [(temp1 + temp2) | 0].concat(hash);
                hash[4] = (hash[4] + temp1) | 0;
            }
            for (i = 0; i < 8; i++)
                hash[i] = (hash[i] + oldHash[i]) | 0;
        }
        var result = '';
        for (i = 0; i < 8; i++) {
            for (j = 3; j + 1; j--) {
                var b = (hash[i] >> (j * 8)) & 255;
                result += (b < 16 ? '0' : '') + b.toString(16);
            }
        }
        return result;
    }
    function maskProof(challenge, id) {
        return sha256(frameKey + ':' + challenge + ':' + id);
    }
    // The frame asks its parent for a challenge, answered below once the
    // mask is applied here.
    function confirmToParent() {
        if (window === window.top || !maskOn)
            return;
        try {
            window.parent.postMessage({ tandrelMaskHello: documentId }, '*');
        } catch (error) {
        }
    }
    function maskApplied() {
        return maskOn && !!maskStyle && maskStyle.isConnected && drawnAsItsElements();
    }
    // The kinds of document the engine draws from their own elements, all of
    // which the mask reaches. Any other (plain text, JSON, a script, XML shown
    // as a tree, an image, a media file, a PDF or another plugin) is drawn by
    // one of the engine's viewers from the bytes: no mask of elements reaches
    // what it shows, so such a document never confirms and stays blurred (or
    // covered) whole while masked.
    var drawnAsElements = ['text/html', 'image/svg+xml'];
    // A document the XML parser made (whatever its type says) that holds
    // XHTML elements was seen on the screen with its field in clear after it
    // confirmed, while the field's computed style was blurred and transparent
    // (the engine had not drawn the style it had): the mask cannot vouch for
    // its pixels, so it is held as a viewer's, for good once one is seen (one
    // taken out again leaves the document held).
    var xhtmlInXml = false;
    function parsedAsXml() {
        return !(document instanceof HTMLDocument);
    }
    function holdsXhtml(node) {
        if (!node || node.nodeType !== 1 && node.nodeType !== 9 && node.nodeType !== 11)
            return false;
        if (node.nodeType === 1 && node.namespaceURI === xhtmlNamespace && node !== maskStyle)
            return true;
        var found = node.getElementsByTagNameNS ? node.getElementsByTagNameNS(xhtmlNamespace, '*')
                                                : node.querySelectorAll('*');
        for (var i = 0; i < found.length; ++i) {
            if (found[i].namespaceURI === xhtmlNamespace && found[i] !== maskStyle)
                return true;
        }
        return false;
    }
    // Said once when an XML document is first seen holding XHTML: a top
    // document is covered and asked again (its answer now says "viewer"); a
    // frame tells its parent, which blurs it whole again.
    function noteXhtmlInXml() {
        if (xhtmlInXml)
            return;
        xhtmlInXml = true;
        if (!maskOn)
            return;
        holdWhole(false);
        if (window === window.top) {
            say(documentReopenedWord);
        } else {
            try {
                window.parent.postMessage({ tandrelMaskGone: documentId }, '*');
            } catch (error) {
            }
        }
    }
    function drawnAsItsElements() {
        var type = '';
        try {
            type = String(document.contentType || '').toLowerCase();
        } catch (error) {
        }
        if (drawnAsElements.indexOf(type) < 0)
            return false;
        // Plain text is an HTML document too: the type above decides for it.
        if (!parsedAsXml())
            return type === 'text/html';
        if (!xhtmlInXml && holdsXhtml(document))
            xhtmlInXml = true;
        return !xhtmlInXml;
    }
    function setPrivacyMask(on) {
        var root = document.documentElement;
        if (on) {
            if (!maskOn) {
                maskOn = true;
                styleMayHaveChanged();
                unconfirmAll();
                observe();
            }
            attachMaskStyle(true);
        } else {
            maskOn = false;
            tampered = false;
            styleUnread = false;
            constructedPainter = false;
            releaseWhole();
            observer.disconnect();
            frameElements(document).forEach(releaseBlur);
            releaseFieldBlurs();
            releaseImageBlurs();
            shadowRootsUnder(document).forEach(function (shadow) {
                try {
                    shadow.adoptedStyleSheets = Array.from(shadow.adoptedStyleSheets).filter(function (s) {
                        return s !== maskSheet;
                    });
                } catch (error) {
                }
            });
            if (maskStyle && maskStyle.isConnected)
                maskStyle.remove();
            try {
                if (maskSheet)
                    document.adoptedStyleSheets = Array.from(document.adoptedStyleSheets).filter(function (s) {
                        return s !== maskSheet;
                    });
            } catch (error) {
            }
            if (root)
                root.removeAttribute('data-tandrel-masked');
        }
    }
    // The frame element whose document sent a message, if one is in this document.
    function frameOf(source) {
        var frames = frameElements(document);
        for (var i = 0; i < frames.length; ++i) {
            try {
                if (frames[i].contentWindow === source)
                    return frames[i];
            } catch (error) {
            }
        }
        return null;
    }
    // A frame whose document went: blurred again until its next one confirms.
    window.addEventListener('pagehide', function () {
        if (window !== window.top) {
            try {
                window.parent.postMessage({ tandrelMaskGone: documentId }, '*');
            } catch (error) {
            }
        }
    }, true);
    // A frame that finished loading a document that never confirmed (one
    // this script does not run in) stays blurred.
    document.addEventListener('load', function (event) {
        var target = event.target;
        if (!maskOn || !target || target.nodeType !== 1 || !target.matches(frameSelector))
            return;
        if (!confirmedSinceLoad.has(target))
            unconfirm(target, true);
        confirmedSinceLoad.delete(target);
    }, true);

    // A drag shows a picture of what is dragged (an image, a field's text, a
    // selection, or any picture the page hands the drag) in a window of its
    // own, over every blur of the page: while the mask is on, no drag
    // starts. Heard before any listener of the page's, which cannot undo it.
    window.addEventListener('dragstart', function (event) {
        if (maskOn)
            event.preventDefault();
    }, true);
    // A select's list opens in a window of its own, outside every blur of
    // the page, its options and the chosen one in clear: while the mask is
    // on, a select it blurs (a secret one, one inside a secret field, any in
    // a document blurred whole) does not open, by pointer or by key.
    function refusesItsList(target) {
        var select = target && target.nodeType === 1 ? target.closest('select') : null;
        if (!maskOn || !select)
            return false;
        return wholeNeeded() || wholePageHeld !== null || heldFields.has(select) || select.matches(fieldSelector)
            || !!select.closest(fieldSelector);
    }
    // The engine's popups (a select's list, a date or colour picker, a
    // datalist's suggestions) open in windows of their own, outside every
    // blur. Tandrel covers each one from its first frame while the mask is
    // on, and lifts the cover only once this (top) document vouches for it:
    // what has focus here is a select or an input that may open one and the
    // mask does not blur, and nothing the mask blurs here could open one
    // (a picker opened by script belongs to any element, not the focused
    // one). A document with frames vouches for none (a frame's script may
    // open one for its own field after moving the focus here), nor one with
    // a root this script cannot read.
    var popupOwnerSelector = 'select, datalist, input[list], input[type=date i], input[type=datetime-local i], '
        + 'input[type=month i], input[type=week i], input[type=time i], input[type=color i]';
    function blurredByTheMask(element) {
        for (var node = element; node; node = node.parentNode || node.host) {
            if (node.nodeType !== 1)
                continue;
            if (heldFields.has(node) || heldImages.has(node) || unreachableHosts.has(node)
                || node.matches(fieldSelector) || node.matches(frameSelector))
                return true;
        }
        return false;
    }
    // Whether the last answer about popups vouched for one: then every change
    // (an attribute, a child, the focus) is read for whether it still does.
    var vouchedLately = false;
    function doubtVouchedPopups() {
        if (!vouchedLately || window !== window.top || vouchesForPopup())
            return;
        vouchedLately = false;
        say(popupDoubtWord);
    }
    window.addEventListener('focusin', function () { doubtVouchedPopups(); }, true);
    window.addEventListener('focusout', function () { doubtVouchedPopups(); }, true);
    function vouchesForPopup() {
        if (!maskOn)
            return true;
        // A popup is shown only where its doubt would be heard in time.
        if (wordsHeard === null)
            say('tandrel-hearing:');
        if (!wordsHeard)
            return false;
        if (wholeNeeded() || wholePageHeld !== null || unreachableHosts.size > 0 || frameElements(document).length)
            return false;
        var active = document.activeElement;
        while (active && active.shadowRoot && active.shadowRoot.activeElement)
            active = active.shadowRoot.activeElement;
        if (!active || active.nodeType !== 1 || !active.matches(popupOwnerSelector) || blurredByTheMask(active))
            return false;
        var roots = [document].concat(shadowRootsUnder(document));
        for (var r = 0; r < roots.length; ++r) {
            var owners = roots[r].querySelectorAll(popupOwnerSelector);
            for (var i = 0; i < owners.length; ++i) {
                if (blurredByTheMask(owners[i]))
                    return false;
            }
        }
        return true;
    }
    ['mousedown', 'keydown', 'keypress'].forEach(function (name) {
        window.addEventListener(name, function (event) {
            var refused = true;
            try {
                // In a shadow root the window hears of its host: the node pressed.
                refused = refusesItsList(event.composedPath()[0] || event.target);
            } catch (error) {
            }
            if (refused && (name.indexOf('key') !== 0 || event.key !== 'Tab'))
                event.preventDefault();
        }, true);
    });

    // Failed loads of images, scripts and style sheets.
    window.addEventListener('error', function (event) {
        var target = event.target;
        if (!target || target === window || !target.tagName)
            return;
        post('error', {
            url: target.currentSrc || target.src || target.href || location.href,
            method: 'GET',
            resourceType: target.tagName.toLowerCase(),
            failureReason: 'failed to load',
            text: 'failed to load ' + target.tagName.toLowerCase()
        });
    }, true);

    // Navigations, also those a single-page application makes without a load.
    var lastURL = null;
    function reportNavigation() {
        if (location.href === lastURL)
            return;
        lastURL = location.href;
        post('navigation', { url: location.href, title: document.title });
    }
    document.addEventListener('DOMContentLoaded', reportNavigation);
    window.addEventListener('hashchange', reportNavigation);
    window.addEventListener('popstate', reportNavigation);
    setInterval(reportNavigation, 1000);

    // The document replaced by document.open(): its listeners are put back
    // before the page can use the gap (the observer below hears the old
    // root go before anything is drawn; every mask pass, the interval above
    // and every call from Tandrel check too). A frame's new document counts
    // as a document of its own: its parent blurs the frame whole until it
    // has confirmed its mask anew.
    function documentReplaced() {
        putListenersBack();
        if (window !== window.top) {
            try {
                window.parent.postMessage({ tandrelMaskGone: documentId }, '*');
            } catch (error) {
            }
        }
        // A document of its own: what the one it replaces confirmed (or has
        // on its way to Tandrel) counts for nothing here.
        documentId = randomWord();
        if (maskOn && window === window.top)
            say(documentReopenedWord);
        if (maskOn) {
            styleMayHaveChanged();
            observer.observe(document, observedChanges);
            attachMaskStyle(true);
            maskShadowRootsEveryFrame();
        }
        if (pixelsRead)
            notePixelsRead();
    }
    function checkDocument() {
        if (!listenersStand())
            documentReplaced();
    }
    new MutationObserver(checkDocument).observe(document, { childList: true });
    setInterval(checkDocument, 1000);

    window.__tandrel_control = {
        // Where a picture of `box` may show a secret, as the page is now.
        pictureSecrets: function (left, top, width, height) {
            return pictureSecretsWithin({ left: left, top: top, right: left + width, bottom: top + height,
                                          width: width, height: height });
        },
        setPinningMode: function (on) {
            checkDocument();
            pinning = !!on;
            if (!pinning)
                outline(null);
        },
        // `origins`: more origins whose documents read pixels back.
        setPrivacyMask: function (on, origins) {
            checkDocument();
            addReadOrigins(origins);
            setPrivacyMask(!!on);
            if (!document.documentElement)
                document.addEventListener('DOMContentLoaded', function () { setPrivacyMask(maskOn); });
            maskFrames(!!on);
            if (on && ownOriginRead())
                notePixelsRead();
        },
        // Tells Tandrel ("maskShown" with the token) once this page and its
        // frames have drawn themselves with the mask, so that a screen
        // recording begins with no secret field in clear.
        confirmPrivacyMask: function (token) {
            checkDocument();
            var asked = documentId;
            if (!drawnAsItsElements())
                return;
            whenMaskDrawn(function () {
                // Parsed on meanwhile, it may no longer be drawn as its elements.
                if (drawnAsItsElements() && documentId === asked)
                    post('maskShown', { token: token, document: asked });
            });
        },
        // Whether what this document shows is drawn from its own elements.
        drawnAsItsElements: function () { return drawnAsItsElements(); },
        secretFieldsHeld: function () { return JSON.stringify(secretFieldsHeld()); },
        // This document's own name: the same in its confirmations and words.
        documentId: function () {
            checkDocument();
            return documentId;
        },
        whenMaskDrawn: function (done) { whenMaskDrawn(done); },
        vouchesForPopup: function () {
            vouchedLately = vouchesForPopup();
            return vouchedLately;
        },

        // The mean time of `passes` of the work the mask does before each
        // drawing, in milliseconds (for the benchmark; the mask must be on).
        timeMaskPass: function (passes) {
            if (!maskOn)
                return -1;
            var start = performance.now();
            for (var i = 0; i < passes; ++i)
                maskPass();
            return (performance.now() - start) / passes;
        },
        // Every frame of this document, where it stands, whether its own
        // document has confirmed its mask and whether it is blurred whole.
        frameMasks: function () {
            return JSON.stringify(frameElements(document).map(function (frame) {
                var box = frame.getBoundingClientRect();
                var filter = getComputedStyle(frame).filter || '';
                return { tag: frame.localName, id: frame.id, left: box.left, top: box.top, width: box.width,
                         height: box.height, confirmed: confirmedFrames.has(frame),
                         blurredWhole: filter.indexOf('blur') >= 0 };
            }));
        }
    };

    // The engine's own record of the navigation that made this document,
    // which no page script writes: whether a response came for it, the
    // address it came from and when that navigation began (the time origin).
    // A document the page before makes in place (a `javascript:` address,
    // document.open(), an XSLT result) shares that page's record or has none,
    // at whatever address the page moved itself to first.
    function navigationRecord() {
        try {
            var entries = performance.getEntriesByType('navigation');
            if (entries.length !== 1)
                return {};
            return { response: entries[0].responseStart > 0, name: String(entries[0].name),
                     timeOrigin: performance.timeOrigin };
        } catch (error) {
            return {};
        }
    }
    if (maskAtCreation && window === window.top) {
        var madeRecord = navigationRecord();
        madeRecord.address = location.href;
        say(documentMadeWord, JSON.stringify(madeRecord));
    }
    if (maskAtCreation)
        window.__tandrel_control.setPrivacyMask(true);

    // Three animation frames after the style change the masked page has been
    // drawn. A hidden document draws nothing, so shows nothing either; a busy
    // one is waited for (Tandrel gives up after a while of its own).
    function afterDrawn(done) {
        if (document.hidden) {
            done();
            return;
        }
        var frames = 3;
        function step() {
            if (--frames === 0)
                done();
            else
                requestAnimationFrame(step);
        }
        requestAnimationFrame(step);
    }

    // This document and every frame in it, each drawn masked (a frame that
    // has not answered in a second is given up on: it holds up no recording).
    var drawnCallbacks = {};
    var drawnCount = 0;
    function whenMaskDrawn(done) {
        var framesPending = 0;
        var ownDrawn = false;
        var gaveUpOnFrames = false;
        var finished = false;
        function check() {
            if (!finished && ownDrawn && (framesPending === 0 || gaveUpOnFrames)) {
                finished = true;
                done();
            }
        }
        function frameDrawn() {
            framesPending -= 1;
            check();
        }
        for (var i = 0; i < window.frames.length; ++i) {
            var frame = window.frames[i];
            var told = false;
            try {
                if (frame.__tandrel_control && frame.__tandrel_control.whenMaskDrawn) {
                    framesPending += 1;
                    frame.__tandrel_control.whenMaskDrawn(frameDrawn);
                    told = true;
                }
            } catch (error) {
            }
            if (!told) {
                var id = 'd' + (++drawnCount);
                framesPending += 1;
                drawnCallbacks[id] = frameDrawn;
                frame.postMessage({ tandrelPrivacyMaskDrawn: id }, '*');
            }
        }
        afterDrawn(function () {
            ownDrawn = true;
            check();
        });
        setTimeout(function () {
            gaveUpOnFrames = true;
            check();
        }, 1000);
    }

    // Tandrel pushes the mask into the top frame only; frames already loaded
    // (a framed login form) take it from their parent. A frame of the same
    // origin is told directly; another origin's only by a message, which
    // can only switch the mask on, so no page can lift it.
    function maskFrames(on) {
        for (var i = 0; i < window.frames.length; ++i) {
            var frame = window.frames[i];
            var told = false;
            try {
                if (frame.__tandrel_control) {
                    frame.__tandrel_control.setPrivacyMask(on, readOrigins);
                    told = true;
                }
            } catch (error) {
            }
            if (!told && on)
                frame.postMessage({ tandrelPrivacyMask: true, tandrelReadOrigins: readOrigins }, '*');
        }
    }
    window.addEventListener('message', function (event) {
        if (!event.data || typeof event.data !== 'object')
            return;
        var hello = event.data.tandrelMaskHello;
        var applied = event.data.tandrelMaskApplied;
        var gone = event.data.tandrelMaskGone;
        if (maskOn && hasFrameKey && (typeof hello === 'string' || typeof applied === 'string'
            || typeof gone === 'string')) {
            // Only a frame of this document, answering from its own window.
            var frame = frameOf(event.source);
            if (frame && typeof hello === 'string') {
                var challenge = randomWord();
                pendingChallenges.set(frame, challenge);
                try {
                    event.source.postMessage({ tandrelMaskChallenge: challenge }, '*');
                } catch (error) {
                }
            } else if (frame && typeof applied === 'string') {
                var id = event.data.id;
                var expected = pendingChallenges.get(frame);
                var stale = staleDocuments.get(frame);
                if (expected && applied === expected && typeof id === 'string' && !(stale && stale.has(id))
                    && frame.contentWindow === event.source && event.data.proof === maskProof(expected, id)) {
                    pendingChallenges.delete(frame);
                    confirmedFrames.set(frame, id);
                    confirmedSinceLoad.add(frame);
                    frame.setAttribute(confirmedAttribute, '');
                    releaseBlur(frame);
                }
            } else if (frame && typeof gone === 'string') {
                pendingChallenges.delete(frame);
                if (confirmedFrames.get(frame) === gone)
                    unconfirm(frame, true);
            }
        }
        // A frame of this document whose page undid its mask: told upward
        // (forging one only covers more).
        if (maskOn && typeof event.data.tandrelMaskTampered === 'string' && frameOf(event.source))
            maskTampered();
        if (typeof event.data.tandrelPixelsRead === 'string' && frameOf(event.source))
            notePixelsRead([event.origin].concat(Array.isArray(event.data.origins) ? event.data.origins : []));
        // The parent's challenge: answered with the proof only while this
        // document's mask is applied.
        var asked = event.data.tandrelMaskChallenge;
        if (typeof asked === 'string' && window !== window.top && event.source === window.parent && hasFrameKey
            && maskApplied()) {
            try {
                window.parent.postMessage({ tandrelMaskApplied: asked, id: documentId,
                    proof: maskProof(asked, documentId) }, '*');
            } catch (error) {
            }
        }
        if (event.source === window.parent && event.data.tandrelPrivacyMask === true)
            window.__tandrel_control.setPrivacyMask(true, event.data.tandrelReadOrigins);
        // A parent waiting for this frame to draw its mask: asked only while
        // masking, so asking switches the mask on and never off.
        var drawnAsked = event.data.tandrelPrivacyMaskDrawn;
        if (event.source === window.parent && typeof drawnAsked === 'string') {
            window.__tandrel_control.setPrivacyMask(true);
            var parent = event.source;
            whenMaskDrawn(function () { parent.postMessage({ tandrelPrivacyMaskDrawnDone: drawnAsked }, '*'); });
        }
        var answered = event.data.tandrelPrivacyMaskDrawnDone;
        if (typeof answered === 'string' && drawnCallbacks[answered]) {
            var callback = drawnCallbacks[answered];
            delete drawnCallbacks[answered];
            var fromChild = false;
            for (var i = 0; i < window.frames.length; ++i)
                fromChild = fromChild || window.frames[i] === event.source;
            if (fromChild)
                callback();
            else
                drawnCallbacks[answered] = callback;
        }
    });
})();
