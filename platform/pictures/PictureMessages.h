/*
 * Holds the error and description texts for icons, metafiles and JPEG images as inline constants,
 * so that many source files can include them without duplicate definitions.
 */
#pragma once
// The platform pictures' own messages, in the platform's French.

namespace picture_messages {
inline constexpr const char* InvalidIcon = "Format d'icône incorrect";
inline constexpr const char* IconSize = "Impossible de changer la taille d'une icône";
inline constexpr const char* IconClipboard = "Le presse-papiers ne gère pas les icônes";
inline constexpr const char* InvalidMetafile = "Métafichier incorrect";
inline constexpr const char* MetafileClipboard = "Format de presse-papiers non géré par le métafichier";
// Takes one integer, printed after the hash sign.
inline constexpr const char* JpegError = "Erreur JPEG #%d";
inline constexpr const char* InvalidJpeg = "Image JPEG incorrecte";
inline constexpr const char* JpegSize = "Impossible de changer la taille d'une image JPEG";
inline constexpr const char* JpegClipboard = "Le presse-papiers ne gère pas les images JPEG";
inline constexpr const char* JpegDescription = "Fichier image JPEG";
// Needs two integers; a formatter given fewer has nothing for the second %d.
inline constexpr const char* PictureTooLarge = "Image trop grande (%d x %d)";
}  // namespace picture_messages
