#pragma once

// The free-text fields of an SOP document that the editor's form edits.
enum class SOPDocumentTextField { title, purpose };
