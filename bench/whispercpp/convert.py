#!/usr/bin/python3
"""Writes whisper_bench's random checkpoint (Hugging Face names, F16) in whisper.cpp's ggml
format, tensor for tensor: matrix and convolution weights stay F16; norms, biases and positions
are F32, as whisper.cpp expects.

usage: convert.py CHECKPOINT_FOLDER OUTPUT.bin
"""
import json
import re
import struct
import sys

import numpy as np

GGML_MAGIC = 0x67676D6C
RENAMES = [
    (r"^model\.", ""),
    (r"\.layers\.", ".blocks."),
    (r"\.self_attn_layer_norm\.", ".attn_ln."),
    (r"\.encoder_attn_layer_norm\.", ".cross_attn_ln."),
    (r"\.final_layer_norm\.", ".mlp_ln."),
    (r"\.self_attn\.", ".attn."),
    (r"\.encoder_attn\.", ".cross_attn."),
    (r"\.q_proj\.", ".query."),
    (r"\.k_proj\.", ".key."),
    (r"\.v_proj\.", ".value."),
    (r"\.out_proj\.", ".out."),
    (r"\.fc1\.", ".mlp.0."),
    (r"\.fc2\.", ".mlp.2."),
    (r"^encoder\.layer_norm\.", "encoder.ln_post."),
    (r"^decoder\.layer_norm\.", "decoder.ln."),
    (r"^decoder\.embed_tokens\.", "decoder.token_embedding."),
    (r"^decoder\.embed_positions\.weight$", "decoder.positional_embedding"),
]


def ggml_name(name):
    for pattern, replacement in RENAMES:
        name = re.sub(pattern, replacement, name)
    return name


def read_safetensors(path):
    with open(path, "rb") as f:
        size = struct.unpack("<Q", f.read(8))[0]
        header = json.loads(f.read(size))
    data = np.memmap(path, dtype=np.uint8, mode="r", offset=8 + size)
    for name, info in header.items():
        if name == "__metadata__":
            continue
        if info["dtype"] != "F16":
            sys.exit(f"{name}: expected F16, found {info['dtype']}")
        begin, end = info["data_offsets"]
        yield name, data[begin:end].view(np.float16).reshape(info["shape"])


def sinusoids(length, channels):
    increment = np.log(10000) / (channels // 2 - 1)
    inverse = np.exp(-increment * np.arange(channels // 2))
    scaled = np.arange(length)[:, None] * inverse[None, :]
    return np.concatenate([np.sin(scaled), np.cos(scaled)], axis=1).astype(np.float32)


def write_tensor(out, name, array):
    half = name.endswith(".weight") and array.ndim >= 2
    array = np.ascontiguousarray(array, dtype=np.float16 if half else np.float32)
    encoded = name.encode()
    out.write(struct.pack("<iii", array.ndim, len(encoded), 1 if half else 0))
    for dimension in reversed(array.shape):
        out.write(struct.pack("<i", dimension))
    out.write(encoded)
    array.tofile(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, output = sys.argv[1], sys.argv[2]
    with open(f"{folder}/config.json") as f:
        config = json.load(f)
    d = config["d_model"]
    with open(output, "wb") as out:
        out.write(struct.pack("<I", GGML_MAGIC))
        out.write(struct.pack("<11i", config["vocab_size"], config["max_source_positions"], d,
                              config["encoder_attention_heads"], config["encoder_layers"],
                              config["max_target_positions"], d, config["decoder_attention_heads"],
                              config["decoder_layers"], config["num_mel_bins"], 1))
        # Mel filters: unused, both engines are given the log-mel window directly.
        out.write(struct.pack("<ii", config["num_mel_bins"], 201))
        np.zeros(config["num_mel_bins"] * 201, dtype=np.float32).tofile(out)
        # A byte-level vocabulary up to the special tokens; whisper.cpp names the rest itself.
        out.write(struct.pack("<i", 50257))
        for i in range(50257):
            token = bytes([i]) if i < 256 else b"t%d" % i
            out.write(struct.pack("<I", len(token)) + token)
        write_tensor(out, "encoder.positional_embedding", sinusoids(config["max_source_positions"], d))
        for name, array in read_safetensors(f"{folder}/model.safetensors"):
            name = ggml_name(name)
            if name in ("encoder.conv1.bias", "encoder.conv2.bias"):
                array = array.reshape(-1, 1)
            write_tensor(out, name, array)


if __name__ == "__main__":
    main()
