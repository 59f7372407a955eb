export async function load() {
  return import("./texts.en.json");
}
