#pragma once

// The kinds of recording transfer.
enum class TransferOperation {
    // Export documents and images.
    documents,
    // Export the complete recording.
    complete,
    // Archive the complete recording elsewhere, then remove local media.
    offload,
    // Bring offloaded media back.
    restore,
};
