"""Placeholder demo: grows with the sampler."""
import zodizadive
print("zodizadive", zodizadive.policy_out_dim)
