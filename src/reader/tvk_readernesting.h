#pragma once

namespace tvk {

/// Keeps a scene file from overflowing the stack. The parser recurses once for each open element, and an include
/// starts a nested load, with a parser of its own, on the same stack. So the counts run from the start of the outermost
/// load across all the loads it nests:
///
///     limit                 passed by                                               message
///     maximumNestedLoads    a load inside 32 others                                 "Includes are nested too deeply"
///     maximumDocuments      the 1,025th document that the outermost load reads      "Too many documents are included"
///     maximumOpenElements   an element inside 256 others, in whichever document     "Elements are nested too deeply"
///
/// The first limit passed ends every load in progress, and the message stays until the next outermost document.
class ReaderNesting {
public:
    static constexpr unsigned int maximumNestedLoads = 32;
    /// Includes without a cycle can still double at every level, so their depth alone does not bound them.
    static constexpr unsigned int maximumDocuments = 1024;
    static constexpr unsigned int maximumOpenElements = 256;

    /// Counts a load that begins `depth` loads deep, 1 for the outermost one. False when it passes a limit.
    bool beginLoad(unsigned int depth)
    {
        documentsOpened = depth == 1 ? 1 : documentsOpened + 1;
        if (depth > maximumNestedLoads)
            return pass("Includes are nested too deeply");
        if (documentsOpened > maximumDocuments)
            return pass("Too many documents are included");
        return true;
    }

    /// A document that begins with no element open is an outermost one, which no limit has ended yet.
    void beginDocument()
    {
        if (openElements == 0)
            error = nullptr;
    }

    void openElement()
    {
        if (++openElements > maximumOpenElements)
            pass("Elements are nested too deeply");
    }

    void closeElement() { --openElements; }

    /// The message of the limit that has ended the loads in progress; null while none has.
    char const* getError() const { return error; }

private:
    bool pass(char const* message)
    {
        error = message;
        return false;
    }

    unsigned int openElements = 0;
    /// Counted from the start of the outermost load.
    unsigned int documentsOpened = 0;
    char const* error = nullptr;
};

} // namespace tvk
