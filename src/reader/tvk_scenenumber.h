#pragma once

namespace tvk {

/// A number in a scene file, in both the forms in which readers receive it.
struct SceneNumber {
    float real = 0.0f;
    /// The number's leading integer: hexadecimal after "0x", octal after "0", saturated at 32 bits.
    int integer = 0;
    /// The first character behind the number; the start of the text when there is no number.
    char const* end = nullptr;
};

/// Reads a number as C writes them, after any white space. Unlike the runtime's functions it does not depend on the
/// host's locale, and takes "inf" and "nan", and a numeral beyond a float's range such as "1e39", for words. A numeral
/// too small for a float reads as 0.
SceneNumber readSceneNumber(char const* text);

} // namespace tvk
