// The PDF library's browser bundles carry no types; the page reads them
// through pdfLibrary.ts only.
declare module "pdfmake/build/pdfmake" {
  const library: unknown;
  export default library;
}
declare module "pdfmake/build/vfs_fonts" {
  const fonts: unknown;
  export default fonts;
}
