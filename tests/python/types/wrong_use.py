# Each line marked "error" must be refused by mypy --strict against the stub.
import torvisk

rope = torvisk.Rope(0.5)
rope.w = 0.6  # error
rope.render(look="top")  # error
rope.render(strands=3)  # error
torvisk.Rope("0.5")  # error
torvisk.optimum("min_K")  # error
best = torvisk.optimum("min_Lav")
best["w"]  # error
torvisk.parameters(0.5)["colour"]  # error
length: str = rope.Lav  # error
torvisk.Rope(0.5, core="loose")  # error
