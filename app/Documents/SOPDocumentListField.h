#pragma once

// The list fields of an SOP document, edited one item per line.
enum class SOPDocumentListField { prerequisites, completionCriteria, notes };
