// Writes the demo's two short video clips into a folder (the demo home's
// Videos), for publishing, batch uploads and field tips to pick.
#include <exception>
#include <filesystem>
#include <iostream>

#include "platform/media/testing/clip_encoder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quorlen-demo-clips <folder>" << std::endl;
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  try {
    std::filesystem::create_directories(folder);
    quorlen::media::ClipEncoder::Options options;
    options.duration = std::chrono::seconds(6);
    options.width = 320;
    options.height = 180;
    quorlen::media::ClipEncoder::encode(folder / "boas-vindas.mp4", options);
    options.duration = std::chrono::seconds(4);
    quorlen::media::ClipEncoder::encode(folder / "seguranca-nr10.mp4", options);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 0;
}
